#pragma once
// The STEP and IGES imports' own steps: a look at a STEP file's labels and nesting and an IGES
// file's nesting before the translator sees them, and the healing that decides which of a file's shapes become bodies.
#include <TopoDS_Shape.hxx>
#include <XSControl_WorkSession.hxx>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/exact_exchange.hpp"

namespace kelvo::kernel {

// Every entity instance of the STEP text is labelled once, and every label and reference fits the
// translator's integers: it reads memory it never wrote over a label given twice (and may loop for
// ever), and faults over a number past its range. Strings and comments are passed over. With
// `undefined_references`, it also gets how many distinct labels the file refers to and never
// defines: a few are the damage the translator reads past, more than the limit a file that is no
// model, which it takes seconds and gigabytes to refuse.
bool step_labels_sound(std::string_view bytes, std::uint64_t* undefined_references = nullptr);
inline constexpr std::uint64_t kMostUndefinedStepReferences = 1000;

// How deep the STEP text nests its parenthesised lists at the deepest, strings and comments passed
// over; a file deeper than the limit is refused before the translator sees it.
inline constexpr std::size_t kMaxStepListDepth = 200;
std::size_t step_list_depth(std::string_view bytes);

// The index just past the STEP string opening at `at` ('' is a quote inside it); the end when
// unclosed. The looks before reading and the reader's own scans skip strings alike.
std::size_t past_step_string(std::string_view bytes, std::size_t at);
// Past the comment (/* ... */) starting at `at`, or `at` itself where none starts there; an
// unclosed comment runs to the end.
std::size_t past_step_comment(std::string_view bytes, std::size_t at);
// Past the spaces, line ends and comments from `at`, which ISO 10303-21 allows wherever it allows
// white space. An unclosed comment runs to the end; where `unclosed` is given it receives where
// that comment opens.
std::size_t skip_blanks(std::string_view bytes, std::size_t at, std::size_t* unclosed = nullptr);

// What keeps a STEP text from being read as ISO 10303-21 writes it (one that does not begin as it does,
// with ISO-10303-21;, is none and left to the translator to refuse), the first found, by the line
// (from 1) where its statement starts: a string or comment never closed; a string followed by
// anything but the end of its parameter (a quote missing, or one too many); a statement of the data
// section that is no instance (an instance is '#' and its digits with nothing between them, then
// '='), which the translator passes over with all it holds; a list left open at a statement's end,
// or closed where none is open. Apart from these, the first word outside strings and comments
// written with a lower-case letter, where the standard writes keywords, enumerations and the E of
// an exponent in capitals: the translator takes a unit written so for none, and reads the file in
// millimetres. Strings and comments are passed over; time in proportion to the text.
struct StepTextTrouble {
  enum Kind { none, unclosed_string, unclosed_comment, string_runs_on, not_an_instance, list_left_open, list_not_open };
  Kind kind = none;
  std::uint64_t line = 0;
  std::string entity;  // "#12", or "in the header" where no instance has begun
  std::string text;    // not_an_instance: the statement's opening as written, cut at 40 characters
  // The first word in lower case: its line, its entity and the word, cut at 40 characters.
  struct Word {
    std::uint64_t line = 0;
    std::string entity, word;
  };
  std::optional<Word> lower_case;
};
StepTextTrouble step_text_trouble(std::string_view bytes);

// The text as the translator is to read it, where it would read it otherwise than ISO 10303-21
// writes it: every comment made blanks, the blanks between an instance's name and its = made
// spaces (a line end or a comment there has it pass the instance over without a word), a
// section's keyword put next to its semicolon (a blank there has it refuse the file). Every other
// byte stays where it was, lines and labels with it. Empty when the text needs none of this.
std::string step_text_for_translator(std::string_view bytes);

// What makes the translator loop, recurse off its stack or take minutes on a STEP text that is
// otherwise sound, the first found: a number no double holds (1.E400, NaN), a list of more items
// than any shape needs (its parser takes time growing with the square of one list's length), a
// point or direction of more than three coordinates, and then a loop of references (an oriented
// edge whose edge is itself, or two that are each other's), which the translator follows by
// recursion. Strings and comments are passed over.
inline constexpr std::uint64_t kMostStepListItems = 100'000;
struct StepTrouble {
  enum Kind { none, non_finite, long_list, too_many_coordinates, loop };
  Kind kind = none;
  std::string entity;  // "#12", or "in the header"
  std::string number;  // non_finite: the number as written, cut at 40 characters
  std::uint64_t count = 0;  // the list's items or coordinates; the loop's instances
  std::uint64_t limit = 0;  // the items or coordinates allowed
};
StepTrouble step_trouble(std::string_view bytes);

// What would have the translator read a STEP file's lengths in a unit the file never gave. First,
// for each representation holding a solid or a surface model: a context that is no unit context
// (another entity; one the file never defines is the census's, see SolidCensus::unit_unknown),
// or one that lists no length unit or more than one.
// Then, of every unit context: one that lists no length unit; points with no unit context at all;
// a length unit whose SI prefix is none the format knows, whose SI name measures no length, that
// names nothing (SI_UNIT()), that is a conversion by a factor that is not a positive number, of a
// unit that is no length unit, or through more than kMostUnitConversions others. The first found.
// A conversion of another conversion (a foot of twelve inches of 25.4 mm) the translator reads as
// the millimetre; where `flattened` is given and the file holds one, it receives the text with
// each such conversion written as its whole factor of the SI unit its chain ends in, which the
// translator reads at its true scale, every label and line as they were.
inline constexpr std::uint64_t kMostUnitConversions = 8;
struct StepUnitTrouble {
  enum Kind {
    none, missing, no_context, prefix, not_length, empty, factor, not_unit_context, two_lengths, conversion_chain,
    conversion_of_no_length
  };
  Kind kind = none;
  std::string entity;  // "#12": the representation, the context or the unit
  // As written, cut at 40 characters: ".BOGUS.", ".GRAM.", "-25.4"; not_unit_context: the context
  // named; two_lengths: the first length unit; conversion_of_no_length: what the factor is of.
  std::string value;
  // not_unit_context: what the context named is ("CARTESIAN_POINT"); two_lengths: the second
  // length unit.
  std::string second;
  std::uint64_t count = 0;  // conversion_chain: the conversions allowed
};
StepUnitTrouble step_unit_trouble(std::string_view bytes, std::string* flattened = nullptr);

// The mapped items of shapes (those whose representation holds a solid or a surface model,
// directly or through other mapped items), each read where its target puts it or left out with
// why. An axis placement stands as written. A cartesian transformation operator of three dimensions,
// simple or complex, is the placement its axes and origin make (ISO 10303-42's base_axis), which
// the translator reads for some operators and takes some for no placement at all: at the scale 1
// (or none given) and of axes that do not mirror, it is written as that axis placement. Any other
// target (a scale other than 1, axes that mirror or span no space, an uneven scale, two dimensions,
// no placement at all, nothing the file defines) leaves its mapped item out: written as an item of
// nothing, so that the translator reads nothing through it, and listed with its solids (those no
// other way of the file reaches), each to be named as left out and why, and whether it reaches a
// surface model no other way does, which the import refuses the file for, naming the item.
struct StepMappings {
  struct Unread {
    std::string entity;  // the mapped item, "#12"
    std::string target;  // what places it, "#14"
    std::string type;    // what the target is, "CARTESIAN_TRANSFORMATION_OPERATOR_3D"; empty when undefined
    std::string why;     // what its target does: "at a scale of 2.", "whose axes mirror it"
    std::string reason;  // for each of its solids: "it is placed by the mapped item #12 through #14, a ..."
    std::vector<std::uint32_t> solids;  // the labels of the solids only it reaches
    // It reaches a surface model no other way reaches, which no census counts: the file is refused.
    bool surfaces = false;
  };
  std::vector<Unread> unread;
  // The text as the translator is to read it, every label and line before its data section's end as
  // they were; empty when it needs no change.
  std::string text;
};
StepMappings step_mappings(std::string_view bytes);

// A decimal number, written as STEP and IGES write reals (an exponent after E, or after D as IGES
// may), whose value no double holds: its magnitude past about 1.8e308. A run holding no digit is
// none.
bool number_past_double_range(std::string_view run);

// How deep the IGES file's entities hold one another at the deepest (an entity holding none is 1
// deep), by the links the translator follows by recursion: composite curves, subfigures, groups,
// boolean trees, boundaries and trimmed surfaces, offsets. Entities that hold themselves through a
// loop are unbounded (the largest size_t). 0 when the file has any of the troubles below before
// its depth. Cards that are not 80 columns are not seen.
inline constexpr std::size_t kMaxIgesEntityDepth = 200;
std::size_t iges_entity_depth(std::string_view bytes);

// What makes the translator take memory without end, minutes, recurse off its stack, read a NaN
// without a word, or read the model in a unit the file never gave from an IGES file, the first
// found: no global section; a global section it cannot read field by field (a string declared
// longer or shorter than it is written, which shifts every field after it, the unit among them; a
// field not of its kind, or NaN; a section that ends before the unit flag, or a flag that is empty
// or names no unit; a unit name that names another unit than the flag; a scale other than 1; a
// resolution not above 0 or a largest coordinate below 0), read by the format's defaults otherwise; a directory entry whose parameter lines run
// past the section, or are claimed by another entry too (the translator reads the lines an entry
// claims, however many entries claim them, so a small file of entries each claiming all of them
// costs it the square of its size), or whose transformation matrix is past the directory's end
// (which the translator reads as none); in the global section and then entry by entry, a number no
// double holds (1.D400, NaN, INF), an entry's number broken across two of its parameter lines
// (which the format writes whole on one, and the translator reads as two), a count the reader sizes an array by (of an edge list's edges,
// a loop's, a B-spline's poles) past what the entity's parameters hold, a string longer than the
// limit (the reader's time and memory grow with the square of a string's length: a megabyte takes
// it gigabytes); entities nested deeper than kMaxIgesEntityDepth or inside themselves (a matrix
// composed with the one its own directory names among them); a matrix pointer that names anything
// but a transformation matrix (below 0, no entry's first line, another entity), which the translator
// reads as none; a chain of matrices (a matrix its own directory places by another) on anything but
// a solid, which the import composes itself, as the translator applies only the first; and a
// transformation matrix an entity is placed by whose rotation part is singular, which flattens it to nothing. Time
// and memory in proportion to the file's size. The file's lines may end in LF, CR LF or a lone CR,
// or its 80-column cards run on with no line ends, as the translator reads them all; cards that are
// not 80 columns are not seen.
inline constexpr std::uint64_t kMostIgesStringCharacters = 65'536;
struct IgesTrouble {
  enum Kind {
    none, global_field, lines_past_section, overlapping_lines, non_finite, count_past_parameters, long_string,
    nested_too_deep, no_global_section, split_number, transform_past_directory, singular_transform,
    transform_not_matrix, chained_transform
  };
  Kind kind = none;
  std::string entity;  // "edge list at directory line 17 (type 504)", or "global section"
  // overlapping_lines: the entry that claimed the line first; singular_transform: the entity the
  // matrix (`entity`) places; transform_not_matrix: what the pointer names ("directory line -3",
  // "the point at directory line 9 (type 116)"); chained_transform: the matrix that places `entity`,
  // beside the one that places it in `second`. global_field: what is wrong with the
  // field ("runs_on", "past_end", "bad_unit", "not_number", "not_string", "not_integer", "not_finite",
  // "scale", "no_unit", "disagree", "not_positive", "negative", "missing"), the field named by its
  // number (count) and what it is (entity), its value as written (number) and a string's declared
  // length (limit).
  std::string other;
  std::string number;  // non_finite: as written, cut at 40 characters
  // global_field "disagree": the unit flag as written, beside the unit name in `number`;
  // split_number: the number's part on the next line, beside its part on the first in `number`;
  // chained_transform: the matrix the first matrix is placed by.
  std::string second;
  // The count given; the string's declared length; the first line an entry claims, or the line two
  // entries claim; split_number: the parameter line the number starts on; transform_past_directory:
  // the directory line the entry names for its matrix.
  std::uint64_t count = 0;
  // lines_past_section: the last line the entry claims; split_number: the line of the file the number
  // starts on.
  std::uint64_t last = 0;
  // The items the parameters hold; the longest string allowed; the lines the section holds (the
  // directory's, for transform_past_directory).
  std::uint64_t limit = 0;
};
// What an IGES solid's B-rep holds that its directory places by a matrix, which the translator
// never applies there: a shell, face, loop, edge or vertex list; the first of each solid so placed.
struct IgesPlacedInside {
  std::size_t solid = 0;  // its first directory line
  std::string entity, matrix;
};
// With `inside`, the look also lists what iges_file_solids takes, so that the file is read once.
IgesTrouble iges_trouble(std::string_view bytes, std::vector<IgesPlacedInside>* inside = nullptr);

// What an IGES entity is called in the refusals and the lists of skipped solids: "edge list at
// directory line 17 (type 504)".
std::string iges_entity_name(std::int64_t type, std::size_t directory_line);

// A solid as the file's own text writes it, found before the translator reads a byte: a STEP
// instance of a manifold solid B-rep (with voids, or faceted, among them), a tessellated solid, a
// constructive solid, or any other solid model (swept, thickened, a replica, one given by the
// operations that made it) a representation holds, by its label; an IGES manifold solid object
// (type 186), or a constructive solid (a primitive or a boolean tree, types 150 to 180) that is no
// operand of another, by its directory line. What the translator never reached is still one of the
// file's solids. An IGES solid whose B-rep holds a shell, face, loop, edge or vertex list its
// directory places by a matrix, which the translator never applies there, is one it reads none of.
struct FileSolid {
  std::uint64_t number = 0;  // the STEP label; the IGES entry's first directory line
  std::string type;          // as the text names it: "MANIFOLD_SOLID_BREP", "186"
  // Why the translator reads none of it ("tessellated solids are not read"); empty for a solid it
  // reads.
  std::string unread;
  // STEP: the representation that holds it in a context the file never defines, and that context
  // (0 for none): a solid read so is read at a unit the file never gave.
  std::uint64_t representation = 0, undefined_context = 0;
};
std::vector<FileSolid> step_file_solids(std::string_view bytes);
// `inside`: what iges_trouble listed of the same bytes, where it was asked; else looked for here.
std::vector<FileSolid> iges_file_solids(std::string_view bytes, const std::vector<IgesPlacedInside>* inside = nullptr);

// The file's solids once its roots are transferred: how many the file holds, those that came in as
// no solid with the entity at fault and what the translator said of it, and the first solid that
// came in but is no finite solid (a vertex past kMaximumLength from the origin, no volume enclosed).
struct SolidCensus {
  std::uint64_t held = 0;  // the file's own count
  std::uint64_t skipped_count = 0;
  std::vector<SkippedSolid> skipped;  // the first kMostSkippedSolidsNamed
  struct Unbounded {
    std::string entity;
    bool far = false;  // a vertex lies at `at`; else no volume is enclosed
    double at[3] = {0, 0, 0};
  };
  std::optional<Unbounded> unbounded;
  // The first solid that came in from a representation given in a context the file never defines,
  // so at a unit the file never gave.
  struct UnitUnknown {
    std::uint64_t representation = 0, context = 0;
  };
  std::optional<UnitUnknown> unit_unknown;
};
SolidCensus census_of_solids(const Handle(XSControl_WorkSession)& session, const std::vector<FileSolid>& in_file);

// Once an IGES file's roots are transferred: each manifold solid (type 186) its directory places by
// a transformation matrix (type 124), which the translator leaves where the file draws it, moved
// in `roots` to where the matrix puts it, composed with each matrix that matrix's own directory
// names in turn, its translations in the file's unit; one the matrices stretch or shear, which no
// solid is moved by, taken out of `roots` and given its reason in `in_file`, as is one the file
// already says is left out (iges_file_solids), so that the census names it as left out. The first
// solid that a vertex of, once placed, lies past the model's reach, by its entity.
std::optional<SolidCensus::Unbounded> place_iges_solids(const Handle(XSControl_WorkSession)& session,
                                                       std::vector<TopoDS_Shape>& roots, std::vector<FileSolid>& in_file);
// The first thing that makes the shape's solids no finite solid, reported under `name`; none when
// every solid of it is finite.
std::optional<SolidCensus::Unbounded> unbounded_solid(const TopoDS_Shape& shape, const std::string& name);

// The STEP read itself, in this process: what read_step runs apart once its checks pass. The
// solids `left_out` lists (step_mappings) are named as skipped with their reasons.
ImportedSolids read_step_here(std::string_view bytes, HealOptions options, KernelError& error,
                              const std::vector<StepMappings::Unread>& left_out = {});

// A reader run apart is given kApartReadBaseSeconds of processor time, and as many again per
// megabyte as the second constant says, twice that with healing on.
inline constexpr std::uint64_t kApartReadBaseSeconds = 10;
inline constexpr std::uint64_t kApartReadSecondsPerMegabyte = 5;

// The address space a reader run apart may grow by: a base and so much per byte of the file, far
// more than a sound file's shapes take, but never past half the machine's memory (and never under
// the base), so that a file that asks for memory without end ends its copy before it crowds the
// machine.
inline constexpr std::uint64_t kApartReadBaseBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kApartReadBytesPerFileByte = 256;
std::uint64_t apart_read_address_space(std::size_t file_bytes, std::uint64_t physical_memory);

// The solids of the roots, sewn from their surfaces when there are none and healing is on, each
// checked and, with healing on, repaired at the tolerance. One body still failing the check
// refuses the whole import, naming the first and counting the rest. `format` ("STEP", "IGES") is
// the {format} of the refusals. Open CASCADE failures reach the caller.
ImportedSolids heal_imported_shapes(const std::vector<TopoDS_Shape>& roots, HealOptions options,
                                    std::string_view format, KernelError& error);

// The shape's faces sewn at `tolerance` mm: each closed shell made a solid turned to enclose its
// volume, each open shell (and a closed one that makes no solid) kept as a shell, all in one
// compound; the sewn shape itself when it has no shell, the input when sewing gives nothing.
TopoDS_Shape sew_into_solids(const TopoDS_Shape& shape, double tolerance);

// The word for an exchange status (Open CASCADE's IFSelect_ReturnStatus): "void", "done",
// "error", "fail", "stop", or "unnamed" for any other value.
const char* status_name(int status);

}  // namespace kelvo::kernel
