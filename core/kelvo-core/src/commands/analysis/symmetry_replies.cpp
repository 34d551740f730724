/*
 * Supplies the steps a symmetry command runs around its analysis: the body argument, the body
 * lookup, the check of the analysis result and the opening fields of the reply. The lookup comes
 * first, and its caller must stop when a refusal was set, because the later functions take the
 * body by reference. refuse_unanalysed then has to return nothing before the reply head is worth
 * building. No state is kept between the calls.
 */
#include "symmetry_replies.hpp"

#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "modelling/body_edit_support.hpp"

namespace kelvo::bus {
namespace symmetry_replies_detail {

constexpr MessageTemplate untriangulated_hint{
    "symmetry.untriangulated.hint", "Try a larger tolerance, which lets the surface be triangulated more coarsely."};
constexpr Refusal no_surface{
    ErrorCode::invalid_argument, "surface_compare.no_surface",
    "Body {body} is neither exact geometry nor a mesh (representation \"{representation}\"), so it has no surface to "
    "compare.",
    "Convert it first - a freeform body with body.from_subdiv - and ask about the body that makes."};

}  // namespace symmetry_replies_detail

TextField symmetry_body_field() {
  return TextField("body",
                   "The body to examine, e.g. \"bd:1\" - an exact body or a mesh body (a scan). query.tree lists the "
                   "bodies this document holds.",
                   {.required = true});
}

const doc::Body* find_symmetry_body(const doc::Document& document, const std::string& id,
                                    std::optional<Outcome>& refusal) {
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id));
  // A null return and a freshly set refusal go together. On a hit the refusal is left untouched,
  // so the caller should pass it in empty.
  if (!body) refusal = refuse_missing_body(id, {id});
  return body;
}

std::optional<Outcome> refuse_unanalysed(analysis::SurfaceSource source, const kernel::KernelError& failure, double area,
                                         const doc::Body& body, const std::string& id,
                                                const SymmetryRefusals& refusals) {
  using namespace symmetry_replies_detail;
  // Only analysed leaves the switch; the other three cases return their own refusal, so the area
  // is looked at only for a surface that was really analysed.
  switch (source) {
    case analysis::SurfaceSource::wire_body:
      return invalid_argument_for_entity(id, refusals.wire_body, refusals.wire_body_hint, json::object());
    case analysis::SurfaceSource::untriangulated:
      return Outcome::failure(make_error_with_entities(ErrorCode::result_invalid, refusals.untriangulated,
                                                       untriangulated_hint,
                                                       {{"body", id}, {"reason", kernel::kernel_error_message(failure)}},
                                                       {id}));
    case analysis::SurfaceSource::no_surface:
      return Outcome::failure(no_surface, {{"body", id}, {"representation", body.representation}}, {id});
    case analysis::SurfaceSource::analysed:
      break;
  }
  // The negated test also refuses a NaN area, which area <= 0.0 would let through.
  if (!(area > 0.0)) return Outcome::failure(refusals.no_area, {{"id", id}}, {id});
  return std::nullopt;
}

json symmetry_reply_head(const std::string& id, const doc::Body& body, double tolerance, double area,
                         std::uint64_t triangles, std::uint64_t samples) {
  return {{"body", id},
          {"units", "mm"},
          {"representation", body.representation},
          {"tolerance", tolerance},
          {"area", area},
          {"triangles", triangles},
          {"samples", samples}};
}

}  // namespace kelvo::bus
