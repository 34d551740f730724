// query.fits: what an ISO 286 tolerance class means at a nominal size.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "catalog/iso286_fits.hpp"

namespace kelvo::bus {
namespace query_fits_detail {

// The size is echoed as it was sent, so 10 comes back 10 and 10.0 comes back 10.0.
class SizeField : public NumberField {
public:
  using NumberField::NumberField;

  json sent(const json& args) const {
    const json* given_size = given(args);
    return given_size ? *given_size : json(read(args));
  }
};

struct QueryFitsArguments {
  TextField designation{"designation",
                        "The tolerance class - letters then a grade, H7, g6, JS9, k5. Upper-case letters are a hole, "
                        "lower-case a shaft.",
                        {.required = true}};
  // No bounds here: the lookup refuses a size outside its tables with its own words.
  SizeField size{"size",
                   "The nominal size in millimetres, over 0 up to 500 - the diameter of the hole or shaft, or the "
                   "width of the slot, the class is applied to.",
                   {.required = true}};
};

// The lookup's refusal with its own ids, templates and arguments, and no entities.
Error fit_refusal_error(const catalog::FitRefusal& refusal) {
  return make_error(ErrorCode::invalid_argument, {refusal.message_id, refusal.message_template},
                    {refusal.hint_id, refusal.hint_template}, message_arguments_json(refusal.message_args));
}

Outcome state_fit(Context& context) {
  const QueryFitsArguments& fields = argument_fields<QueryFitsArguments>();
  const std::string designation = fields.designation.find(context.args).value_or("");
  const double size = fields.size.read(context.args);
  catalog::FitLookup lookup = catalog::lookup_fit(designation, size);
  if (lookup.refusal) return Outcome::failure(fit_refusal_error(*lookup.refusal));
  const catalog::FitDeviations& fit = *lookup.deviations;
  // Member by member into the object: a braced list would build each pair as an array, then copy
  // it into the object, which is most of what this command costs.
  Outcome outcome;
  json::object_t& result = outcome.result.get_ref<json::object_t&>();
  result.emplace("version", 1);
  result.emplace("standard", catalog::kFitStandard);
  result.emplace("designation", fit.designation);
  result.emplace("letter", fit.letters);
  result.emplace("grade", fit.grade);
  result.emplace("kind", fit.hole ? "hole" : "shaft");
  result.emplace("size", fields.size.sent(context.args));
  result.emplace("upper", fit.upper);
  result.emplace("lower", fit.lower);
  result.emplace("it", fit.it);
  return outcome;
}

}  // namespace query_fits_detail

CommandDef query_fits() {
  using namespace query_fits_detail;
  const QueryFitsArguments& fields = argument_fields<QueryFitsArguments>();
  return {
      .name = "query.fits",
      .summary =
          "The ISO 286 limits-and-fits table: send a tolerance class and a nominal size and get the two deviations it "
          "means there, in millimetres, signed - H7 at 25 answers upper 0.021 and lower 0, g6 at 25 answers -0.007 "
          "and -0.020. Upper-case letters name a hole (H7, JS9, P7), lower-case a shaft (g6, k6, js7); grades run "
          "01, 0, 1 to 18; sizes run over 0 up to 500 mm. The holes are derived from the shafts by the standard's "
          "own rule (ISO 286-1:2010 Table 2), so K, M, N are stated from grade 3 and K up to grade 8 exactly as the "
          "standard states them; j, za, zb and zc are not in the table, nor are a and b up to 1 mm, t up to 24, v up "
          "to 14 or y up to 18. it is the tolerance width IT(n) at that size, so upper minus lower. The table is a "
          "vocabulary rather than a dependency: a dimension stores the designation it was given "
          "(drawing.set_dimension's tolerance type fit) and derives its deviations from the size it measures, so "
          "nothing here is copied into a document. version names the table's shape rather than how many classes it "
          "has. It says nothing about the open document.",
      .schema = object_schema({fields.designation, fields.size}),
      .readOnly = true,
      .handler = state_fit,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
