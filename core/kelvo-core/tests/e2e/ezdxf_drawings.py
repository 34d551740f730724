#!/usr/bin/python3
"""Writes a DXF drawing with ezdxf, the DXF library a user's Python has, for the damaged-imports
table to read: what another program writes, audited clean by ezdxf itself.

Usage: ezdxf_drawings.py <drawing> <file>
  fit-spline   a spline through (0, 0), (10, 5), (20, 0) and (30, 5), given by those fit points alone
  block-insert a line from (0, 0) to (10, 0), and a block "RING" holding a circle inserted at (50, 0)
  ring-only    only a block "RING" holding a circle, inserted at (50, 0)
  many-fit     only a spline through 1,001 fit points
  far-line     only a line from (0, 0) to (1e18, 0)
  tiny-block   only a block "BAR" holding a 5,000 mm line, inserted at scale 1e-9
"""
import sys

import ezdxf


def main():
    drawing, path = sys.argv[1], sys.argv[2]
    document = ezdxf.new("R2010")
    document.header["$INSUNITS"] = 4
    space = document.modelspace()
    if drawing == "fit-spline":
        space.add_spline([(0, 0), (10, 5), (20, 0), (30, 5)])
    elif drawing == "block-insert":
        space.add_line((0, 0), (10, 0))
        block = document.blocks.new(name="RING")
        block.add_circle((0, 0), 5)
        space.add_blockref("RING", (50, 0))
    elif drawing == "ring-only":
        block = document.blocks.new(name="RING")
        block.add_circle((0, 0), 5)
        space.add_blockref("RING", (50, 0))
    elif drawing == "many-fit":
        space.add_spline([(i, (i * 7) % 11) for i in range(1001)])
    elif drawing == "far-line":
        space.add_line((0, 0), (1e18, 0))
    elif drawing == "tiny-block":
        block = document.blocks.new(name="BAR")
        block.add_line((0, 0), (5000, 0))
        space.add_blockref("BAR", (0, 0), dxfattribs={"xscale": 1e-9, "yscale": 1e-9, "zscale": 1e-9})
    else:
        sys.exit("no such drawing: " + drawing)
    auditor = document.audit()
    if auditor.has_errors:
        sys.exit("ezdxf finds errors in its own drawing")
    document.saveas(path)


if __name__ == "__main__":
    main()
