#pragma once
// Test-only bodies the core cannot model by itself yet, so that the drawing queries can be driven
// over the bus on the shapes that matter to them:
//
//   body.test_copy     {body, dx = 0, dy = 0, dz = 0, turn = 0}   a rigid copy of a body, turned
//                      about Z by `turn` degrees and moved: it borrows the source's mesh
//   body.test_hollow   {size, wall}       a cube with a closed cubic cavity, `wall` thick
//   body.test_rounded  {size, radius}     a cube with its four vertical edges rounded
//   body.test_mesh     {open?, positions?, triangles?}  a triangle-mesh tetrahedron (open: without
//                      its last face), or the triangles given exactly as sent (both lists together)
//   body.test_cage     {points, faces, creases?: [{from, to, sharpness}]}
//                      a subdivision body whose cage is stored as given, checked only when drawn
//   body.test_field    {nodes: [{type, numbers?, inputs?}]}
//                      a field body whose node list is stored as given
//   assembly.test_components {components: [name], recipes?: [recipe], placements?: [{component, parent?}]}
//                      component definitions (the i-th storing the i-th recipe as given), then
//                      placements of them by index, each inside the 1-based placement `parent`
//                      made before it (0 or absent: at the top)
//   assembly.test_placement {bodies?, occurrences?, name?, grounded?}
//                      a component of those bodies and placements, placed once, and
//                      grounded as a step of its own when asked
//   sketch.test_curves {sketchId, curves: [{kind, params, construction?, centerline?}]}
//                      appends points, lines, circles and arcs (params as the sketch's adders take
//                      them, angles in radians) to a sketch as one edit
//   drawing.test_view_cut {view: n, broken?: {axis, from, to, gap}, breakout?: {x, y, radius, depth}}
//                      stores a view's break or break-out exactly as sent, unchecked
//   query.test_hold    {seconds, releaseFile?, tellWhenWorkDone?, untilGone?}  holds the command
//                      thread for `seconds`, or until the file `releaseFile` exists and the client
//                      `untilGone` has left, after telling its client so (test.holding); with
//                      tellWhenWorkDone it tells it too once work beside has a finding (test.work_done)
//   query.test_pending {}  the session's pending jobs of commands, whether one is done, the documents held, and
//                      what each document's road kept ahead of its next edit as it stands now
namespace kelvo::bus {
class Registry;
}

namespace kelvo::test {

void register_geometry_test_commands(bus::Registry& registry);

}  // namespace kelvo::test
