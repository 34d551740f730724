#pragma once
// Exchange files that nest deeper, or miss more, than any real file, for the readers' refusals in process and
// through the real core.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::test {

// A STEP file whose one instance holds a list nested `depth` deep.
std::string nested_step(std::size_t depth);

// A STEP file of `count` vertices, each on a point the file never defines.
std::string dangling_step(std::size_t count);

// An IGES file of one entity a line of the parameter section, each given as its parameters (the
// type first, none longer than 64 characters), in the default delimiters.
std::string iges_of_parameters(const std::vector<std::string>& parameters);

// An IGES file of `entities` lines whose directory entries each claim the whole parameter section
// from its first line, as a hostile file's may.
std::string iges_claiming_every_line(std::size_t entities);

// The same file with one field of the directory entry `entry` (from 0) written as `value`: `field`
// counts the entry's eight-column fields from 0, its second card's from 10 (the start of its
// parameter lines is 1, their count 13).
std::string iges_directory_field_written(std::string iges, std::size_t entry, std::size_t field, long value);

// An IGES file of a line held by `depth - 1` composite curves, each inside the next; with `loop`,
// the innermost curve holds the outermost in place of the line.
std::string nested_iges(std::size_t depth, bool loop = false);

// A STEP file a writer made, altered as a hostile file would be. Each alteration changes the first
// instances of the kind it names and leaves the file as it was when it holds none.
// The first oriented edge's edge made the oriented edge itself.
std::string step_edge_referring_to_itself(std::string step);
// The first two oriented edges' edges made each other.
std::string step_edges_referring_to_each_other(std::string step);
// The first coordinate of the first `points` points written as `number` ("1.E400", "NaN").
std::string step_coordinates_written(std::string step, std::string_view number, std::size_t points = 20);
// The first point given `count` coordinates.
std::string step_point_of_coordinates(std::string step, std::size_t count);
// The first part's B-rep representation held as a mapped item in its own stead, #900000, whose
// target is the cartesian transformation operator #900003 at `scale`, its origin at `origin`
// ("100.,0.,0.").
std::string step_part_mapped(const std::string& step, std::string_view scale, std::string_view origin = "0.,0.,0.");

// An IGES file a writer made, altered as a hostile file would be, its cards laid out anew: the
// parameter lines of an entity that grew are as many as it needs, and the directory's pointers, its
// line counts and the terminate section say so. The file as it was when it holds no such entity.
// Parameter `index` (the type itself is 0) of the first entity of `type` written as `text`.
std::string iges_parameter_written(const std::string& iges, int type, std::size_t index, std::string_view text);
// The first entity of `type` whose parameters take two lines or more with the first number of its
// second line broken across the two: its first character moved to the end of the first line.
std::string iges_number_broken(const std::string& iges, int type);
// Field `field` (from 1) of the global section written as `text`, in a file whose global section
// names no delimiters of its own (as the core writes it); the file as it was when it has fewer.
std::string iges_global_field_written(const std::string& iges, std::size_t field, std::string_view text);
// The global section cut after its first `fields` fields and ended there; none left at 0.
std::string iges_global_kept(const std::string& iges, std::size_t fields);
// The file with one more entity after its others, given as its parameters (the type first), its
// status (the directory's ninth field) `status`: "00000000" stands alone, "00010000" is physically
// dependent on another.
std::string iges_entity_added(const std::string& iges, const std::string& parameters,
                              const std::string& status = "00000000");
// The first directory line of the file's last entry.
long iges_last_entry_line(const std::string& iges);
// The file with a transformation matrix of `parameters` (R11, R12, R13, T1, R21 and so on) after
// its entities, directory entry `entry` (from 0) placed by it.
std::string iges_entity_placed(const std::string& iges, std::size_t entry, const std::string& parameters);
// The same, the matrix itself placed by a second one of `then`, as the format composes them.
std::string iges_entity_placed_twice(const std::string& iges, std::size_t entry, const std::string& first,
                                     const std::string& then);
// The global section's first name, the product's, made a string of `length` letters, in a file
// whose global section names no delimiters of its own (as the core writes it).
std::string iges_product_name_of_length(const std::string& iges, std::size_t length);

}  // namespace kelvo::test
