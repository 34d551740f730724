// query.design_variants: versions of the part at other parameter values, each rebuilt from the
// timeline in a scratch session and weighed as the reads a client would run itself weigh it.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/design_variants.hpp"
#include "analysis_reads.hpp"
#include "base/process.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/session.hpp"
#include "document/document.hpp"
#include "modelling/print_estimate_read.hpp"
#include "replay/rebuild_with_edits.hpp"
#include "requirement_reads.hpp"

namespace kelvo::bus {
namespace query_design_variants_detail {

// The select on empty chooses the advice: refuse_input sends "yes" when the document has no
// parameters, which leads to param.create, and "no" otherwise, which falls to other and lists the
// names.
constexpr Refusal unknown_parameter{
    ErrorCode::invalid_argument, "design_variants.unknown_parameter",
    "Variant {index} names ''{name}', and this document has no parameter called that.",
    "{empty, select, yes {This document has no parameters, so there is nothing to vary. param.create makes one, and a "
    "feature built with it follows it.} other {Its parameters are {parameters}. query.parameters lists them with "
    "their values.}}"};
// A repeated name is refused rather than letting the first or last value win, since the client
// could not tell which one its row had been built with.
constexpr Refusal parameter_given_twice{
    ErrorCode::invalid_argument, "design_variants.parameter_given_twice", "Variant {index} gives ''{name}' more than once.",
    "Give each parameter once in a variant - make two variants to try two values."};
constexpr Refusal expression_blank{ErrorCode::invalid_argument, "design_variants.expression_blank",
                                   "The expression variant {index} gives for ''{name}' is blank.",
                                   "Give a number such as \"30\", or an expression such as \"w * 2\"."};

// Set as the description of the schema that print_schema copies, in place of whatever
// query.print_estimate says there.
constexpr const char* print_description =
    "Also estimate each version as a filament 3D print: exactly query.print_estimate's arguments without bodyId - the "
    "printer profile, buildDirection and the rates (materialPerKg, machinePerHour, setupPerPart, currency). {} is the "
    "generic PLA profile, unpriced. Omit it for a part that is not printed.";

// The members of one variant and of one of its inputs, each described by the field that holds it.
struct VariantInputMembers {
  // Both members are plain schema fields that hand back raw JSON, so design_variants tests for
  // text itself before using them.
  SchemaField name{"name",
                   {{"type", "string"}, {"description", "A parameter of this document, as query.parameters lists it."}},
                   true};
  SchemaField expression{
      "expression",
      {{"type", "string"},
       {"description", "Its value in this version - a number (\"30\") or an expression (\"w * 2\")."}},
      true};
};

struct VariantMembers {
  SchemaField inputs{"inputs",
                     {{"type", "array"},
                      {"description",
                       "The parameters this version changes, each by name with its new expression - exactly what "
                       "param.set would be sent. Parameters not named keep their current expressions, and one "
                       "written in terms of a named one follows it."},
                      {"items",
                       [] {
                         // The lambda is called on the spot so that the schema of one input is
                         // built from VariantInputMembers, the same fields design_variants reads
                         // with.
                         const VariantInputMembers& input = argument_fields<VariantInputMembers>();
                         return object_schema({input.name, input.expression});
                       }()},
                      {"minItems", 1}},
                     true};
  // Optional and not interpreted: it is copied to the variant's row, and a variant sent without
  // one has a null label there.
  SchemaField label{"label", {{"type", "string"}, {"description", "What to call this version - echoed on its row."}}};
};

// The upper limit is the constant kMostDesignVariants, but the description spells the number out,
// so the two have to be changed together.
json variants_schema() {
  const VariantMembers& members = argument_fields<VariantMembers>();
  const json variant = object_schema({members.inputs, members.label});
  return {{"type", "array"},
          {"description", "The versions to build, each a set of parameter values. Up to 12 - each is a whole rebuild of "
                          "the part."},
          {"items", variant},
          {"minItems", 1},
          {"maxItems", analysis::kMostDesignVariants}};
}

// query.print_estimate's arguments without the body, as registered.
json print_schema(const CommandDef& estimate) {
  // Works on a copy, leaving query.print_estimate's own schema as it was. The body is dropped
  // because weigh_model fills in bodyId for each body in turn, and required is dropped whole so
  // that an empty object is accepted.
  json schema = estimate.schema;
  schema.erase("required");
  if (schema.contains("properties")) schema["properties"].erase("bodyId");
  schema["description"] = print_description;
  return schema;
}

// Lets the row builders and readers treat a member that was left out and one sent as null alike,
// with a single test on the result.
json member_or_null(const json& object, const SchemaField& member) {
  const json* found = member.find(object);
  return found != nullptr ? *found : json(nullptr);
}

// There are three levels of null: no totals at all gives null, totals without a price give a null
// cost, and a price without a currency gives a null currency. The client can thus tell "not
// printed" from "not priced".
json totals_json(const std::optional<analysis::PrintTotals>& totals) {
  if (!totals) return nullptr;
  json cost = nullptr;
  if (totals->cost) {
    cost = {{"total", totals->cost->total},
            {"currency", totals->cost->currency ? json(*totals->cost->currency) : json(nullptr)}};
  }
  return {{"seconds", totals->seconds}, {"grams", totals->grams}, {"cost", std::move(cost)}};
}

json number_or_null(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// The version weighed with the reads a client would run itself, each run as that read runs it.
json weigh_model(const doc::Document& document, const json* print) {
  // The ids are gathered once and drive both the size loop and the print loop, so the two cover
  // the same bodies in the same order.
  std::vector<std::string> bodies;
  for (const doc::Body& body : document.bodies()) bodies.push_back(body.id);
  // Each figure starts as null and is replaced only when its read succeeds, so one refused read
  // leaves a gap in the row and the others are still reported.
  json weighed{{"bodies", bodies.size()}, {"volume", nullptr}, {"area", nullptr}, {"mass", nullptr},
               {"size", nullptr}, {"requirements", nullptr}};

  // query.mass_properties' combined rollup of every body.
  const MassRead mass = read_mass(document, nullptr, std::nullopt, "com");
  if (!mass.refusal && mass.report.combined) {
    const analysis::MassFigures& combined = mass.report.combined->figures;
    weighed["volume"] = combined.volume;
    weighed["area"] = combined.area;
    weighed["mass"] = number_or_null(combined.mass);
  }

  // query.build_fit's box of each body, in a volume larger than anything modelled.
  analysis::ModelExtent extent;
  for (const std::string& id : bodies) {
    // read_build_fit is called here as a function and not through its command, so the check on
    // what kind of body the command accepts is made by hand. A body it does not take is left out
    // of the size.
    if (refuse_untaught_body("query.build_fit", build_fit_representations, {{"bodyId", id}}, document)) continue;
    // Only the box is wanted. With a volume of 1,000,000 mm a side, a 200 mm part needs a single
    // piece, so the refusal for too many pieces does not get in the way of measuring.
    const BuildFitRead fit = read_build_fit(document, id, {1000000.0, 1000000.0, 1000000.0});
    if (!fit.refusal) extent.widen(fit.box.min, fit.box.max);
  }
  if (const std::optional<Vec3> size = extent.size()) weighed["size"] = {{"x", size->x}, {"y", size->y}, {"z", size->z}};

  RequirementListing listed = list_requirements(document);
  weighed["requirements"] = {{"counts", std::move(listed.counts)}, {"failing", std::move(listed.failing)}};

  // Unlike the members set up at the top, print and notPrinted are absent, not null, when no print
  // settings were sent.
  if (print) {
    analysis::PrintTally tally;
    for (const std::string& id : bodies) {
      json settings = with_print_defaults(*print);
      // Two versions of the settings are needed: the body check looks at complete arguments
      // including bodyId, while read_print_estimate takes the id as a parameter of its own.
      json sent = settings;
      sent["bodyId"] = id;
      if (std::optional<Outcome> untaught =
              refuse_untaught_body("query.print_estimate", print_estimate_representations, sent, document)) {
        // A body that cannot be estimated is noted with its reason and the loop goes on, so the
        // totals cover the remaining bodies and notPrinted says which ones they leave out.
        tally.add_refusal(id, untaught->error.message);
        continue;
      }
      const PrintEstimateRead estimate = read_print_estimate(document, id, settings);
      if (estimate.refusal) {
        tally.add_refusal(id, estimate.refusal->error.message);
        continue;
      }
      // The cost stays empty unless the estimate was priced, which keeps an unpriced body distinct
      // from one that costs 0.
      analysis::EstimateFigures figures{estimate.figures.seconds, estimate.figures.grams, std::nullopt};
      if (estimate.cost) figures.cost = analysis::EstimateFigures::Cost{estimate.cost->total, estimate.cost->currency};
      tally.add_estimate(figures);
    }
    weighed["print"] = totals_json(tally.totals());
    json not_printed = json::array();
    for (const analysis::UnprintedBody& body : tally.not_printed()) {
      not_printed.push_back({{"bodyId", body.body_id}, {"reason", body.reason}});
    }
    weighed["notPrinted"] = std::move(not_printed);
  }
  return weighed;
}

// Turns the first fault found in the variants into an error. args fills the placeholders of the
// message, while details repeats the variant and input as data, so a client need not pick them out
// of the sentence.
Outcome refuse_input(const analysis::VariantInputFault& fault, const std::vector<doc::DocumentParameter>& parameters) {
  const json details{{"variant", fault.variant}, {"input", fault.name}};
  json args{{"index", fault.variant}, {"name", fault.name}};
  // Starts at expression_blank, which is why that case below only breaks; the other two replace
  // the pointer.
  const Refusal* refusal = &expression_blank;
  switch (fault.problem) {
    case analysis::VariantProblem::unknown_parameter:
      refusal = &unknown_parameter;
      args["empty"] = parameters.empty() ? "yes" : "no";
      args["parameters"] = analysis::parameter_names_text(parameters);
      break;
    case analysis::VariantProblem::parameter_given_twice:
      refusal = &parameter_given_twice;
      break;
    case analysis::VariantProblem::expression_blank:
      break;
  }
  return Outcome::failure(with_details(make_error(*refusal, std::move(args)), details));
}

// What every version is rebuilt from: the timeline and parameters as they stood when asked, so
// that versions weighed one after another are versions of one part.
struct VariantsAsked {
  // Borrowed, not owned: the registry has to outlive every rebuild that is still waiting to run.
  const Registry* registry = nullptr;
  std::vector<journal::Record> timeline;
  std::filesystem::path file;
  std::vector<doc::DocumentParameter> parameters;
  std::vector<analysis::DesignVariant> variants;
  // Runs parallel to variants: the label at an index belongs to the variant at that index, so
  // neither may be reordered or filtered alone.
  std::vector<json> labels;
  std::optional<json> print;
  json current;
  // Also the progress counter. The number of rows finished is the index of the next variant, so
  // each variant must add exactly one row, whether it was built or not.
  json rows = json::array();
};

// The row of a version whose table evaluates: its inputs with their values. The rest of it is
// filled in by its rebuild.
json variant_start(const analysis::DesignVariant& variant, const json& label,
                   const std::vector<doc::DocumentParameter>& table, const expr::TableEvaluation& evaluation) {
  json inputs = json::array();
  // The values come from the evaluated table, so an input sent as "w * 2" shows its expression and
  // the number it came to, or null when it has no value.
  for (const analysis::VariantInputValue& input : analysis::variant_input_values(variant, table, evaluation)) {
    inputs.push_back({{"name", input.name},
                      {"expression", input.expression},
                      {"value", input.value ? json(*input.value) : json(nullptr)}});
  }
  // The row begins as not built. A successful rebuild overwrites built, and a failed one fills in
  // reason and failedFeature, so even a row whose rebuild does not finish is complete.
  return {{"label", label}, {"inputs", std::move(inputs)}, {"built", false}, {"reason", nullptr}, {"failedFeature", nullptr}};
}

// The version rebuilt in a scratch session and weighed: the members its rebuild adds to its row.
json rebuild_variant(const VariantsAsked& asked, const Session& live, const std::vector<doc::DocumentParameter>& table) {
  // The timeline is replayed into a session made for this one version and dropped on return, so
  // live is only read from and the document it holds keeps its parameters.
  std::unique_ptr<Session> scratch = make_scratch_session(live);
  // The variant's whole parameter table goes in with the rebuild, so all of its values are in
  // place together and not set one after another.
  RebuildResult rebuilt = rebuild_with_edits(asked.timeline, *asked.registry, *scratch, {}, {}, {}, asked.file, {}, table);
  DocumentSlot& slot = scratch->documents.front();
  json found = json::object();
  // Both are tested because the document is optional: a rebuild that reports success but leaves no
  // document is handled as a failure and not dereferenced.
  if (rebuilt.ok && slot.document) {
    found = weigh_model(*slot.document, asked.print ? &*asked.print : nullptr);
    found["built"] = true;
    return found;
  }
  // The rebuild's own message is preferred, with a general sentence when it gave none, so a
  // version that failed always has a reason. built is not set here, and the false from
  // variant_start stands.
  found["reason"] = rebuilt.message.empty() ? "The part could not be rebuilt at these values." : rebuilt.message;
  // Feature number 0 means the rebuild named no feature; the row then keeps its null
  // failedFeature.
  if (rebuilt.failedFeature != 0) found["failedFeature"] = doc::id_text(doc::FeatureNumber{rebuilt.failedFeature});
  return found;
}

// A rebuild can take minutes and runs the commands' own handlers: each runs in a copy of the core,
// bounded as a whole rebuild, and one that is stopped is its row's reason, not the reply's.
process::CopyBounds variant_bounds() { return long_copy_bounds(std::chrono::minutes(10)); }

// What a copy handed back: the members of a row or of `current`, or none when it did not finish.
std::optional<json> copy_members(const process::CopyAnswer& answer) {
  // An answer that was cut short is discarded before parsing, and bytes that are not a JSON object
  // are discarded after it. The caller merges the result member by member, so anything else would
  // be of no use to it.
  if (answer.end != process::CopyRunEnd::finished) return std::nullopt;
  std::optional<json> members = parse_json_capped(answer.bytes);
  if (members && !members->is_object()) return std::nullopt;
  return members;
}

// Declared ahead because the two functions take turns: weigh_next goes on to next_variant when a
// copy has answered, and next_variant starts the next copy through weigh_next.
Outcome next_variant(Context& context, const std::shared_ptr<VariantsAsked>& asked);

// `current` first, then each version in the order given, one copy at a time.
Outcome weigh_next(Context& context, const std::shared_ptr<VariantsAsked>& asked, json row,
                   const std::vector<doc::DocumentParameter>* table) {
  // A null table asks for the document as it stands, and anything else is the parameter table of
  // the variant whose row was passed in. The same bounds go to the copy and to the message about
  // one that did not finish.
  const process::CopyBounds bounds = variant_bounds();
  CopyWork work;
  if (table) {
    // The table is captured by value because the pointer refers to a local variable of
    // next_variant, and asked is shared so that it lives as long as any work that uses it.
    work = [asked, table = *table](const Context& context) {
      return dump_json(rebuild_variant(*asked, *context.session, table));
    };
  } else {
    // Nothing comes back when the document was closed before its copy began.
    work = [asked](const Context& context) {
      const std::optional<doc::Document>& document = context.document_slot().document;
      return document ? dump_json(weigh_model(*document, asked->print ? &*asked->print : nullptr)) : std::string();
    };
  }
  return answer_from_copy(context, std::move(work), bounds,
                          [asked, row = std::move(row), bounds, current = !table](Context& context,
                                                                                  process::CopyAnswer answer) mutable {
                            std::optional<json> members = copy_members(answer);
                            // A failure weighs differently in the two cases. Without current there
                            // is nothing to compare the versions with, so the whole command fails;
                            // a variant that does not finish becomes a row with a reason, and the
                            // rest go on.
                            if (current) {
                              // A copy that finished with no bytes is the signal, sent by the work
                              // above, that the document was gone. It is tested first, since empty
                              // bytes would otherwise be reported as a copy that did not finish.
                              if (answer.end == process::CopyRunEnd::finished && answer.bytes.empty()) {
                                return refuse_no_document();
                              }
                              if (!members) return Outcome::failure(copy_unfinished(context.running_command_name(), answer, bounds));
                              asked->current = std::move(*members);
                              // Gives current the same inputs member the rows have, empty because
                              // nothing was changed for it.
                              asked->current["inputs"] = json::array();
                            } else if (members) {
                              // Members from the rebuild replace those variant_start put in the
                              // row: built goes from false to true on success, and the new figures
                              // are added beside label and inputs.
                              for (auto& [name, value] : members->items()) row[name] = std::move(value);
                              asked->rows.push_back(std::move(row));
                            } else {
                              row["reason"] = copy_unfinished("The rebuild of this version", answer, bounds).message;
                              asked->rows.push_back(std::move(row));
                            }
                            // Reached after current and after each variant alike. This call keeps
                            // the chain going until every variant has its row, and next_variant
                            // then builds the reply.
                            return next_variant(context, asked);
                          });
}

Outcome next_variant(Context& context, const std::shared_ptr<VariantsAsked>& asked) {
  // Goes round only for variants whose values do not evaluate, since those need no rebuild. With
  // three variants of which the second is faulty, the call after the first row adds the second row
  // at once and then starts the third.
  while (asked->rows.size() < asked->variants.size()) {
    const std::size_t index = asked->rows.size();
    const analysis::DesignVariant& variant = asked->variants[index];
    // Always starts from the parameters as they were when the command was called, so one variant's
    // values do not carry over into the next.
    const std::vector<doc::DocumentParameter> table = analysis::variant_parameters(asked->parameters, variant);
    const expr::TableEvaluation evaluation = expr::evaluate_all(analysis::expression_table(table));
    json row = variant_start(variant, asked->labels[index], table, evaluation);
    // Returns with the row unfinished. weigh_next takes it over, and its continuation adds it to
    // rows and calls this function again for the variant after it.
    if (evaluation.ok) return weigh_next(context, asked, std::move(row), &table);
    row["reason"] = analysis::unevaluated_reason(table, evaluation);
    asked->rows.push_back(std::move(row));
  }
  // Moves the results out of the shared state, so this has to be the last step of the chain.
  return Outcome::success({{"variants", std::move(asked->rows)}, {"current", std::move(asked->current)}});
}

struct VariantsArguments {
  // Holds only the variants. The print field cannot be made until query.print_estimate is
  // registered, so complete_design_variants creates it and the handler receives it separately.
  SchemaField variants{"variants", variants_schema(), true};
};

// Checks everything before any rebuild starts, takes a snapshot of the timeline and parameters,
// and hands over to the chain of copies. A faulty input in the last variant is therefore refused
// before the first one has cost any time.
Outcome design_variants(const Registry& registry, Context& context, const SchemaField& print_field) {
  const doc::Document& document = *context.document_slot().document;
  const std::vector<doc::DocumentParameter> parameters(document.parameters().begin(), document.parameters().end());
  const VariantsArguments& fields = argument_fields<VariantsArguments>();
  // Read totally when run without the schema: anything but an object is passed over, and so is an
  // input without a text name and expression.
  std::vector<analysis::DesignVariant> sent;
  std::vector<json> labels;
  const json* given = fields.variants.find(context.args);
  // The conditional yields a list by value, empty when variants is missing or is not an array, and
  // the loop keeps that temporary alive until it ends.
  for (const json& entry : given && given->is_array() ? *given : json::array()) {
    if (!entry.is_object()) continue;
    analysis::DesignVariant variant;
    const VariantMembers& members = argument_fields<VariantMembers>();
    const VariantInputMembers& input_members = argument_fields<VariantInputMembers>();
    const json inputs = member_or_null(entry, members.inputs);
    for (const json& input : inputs.is_array() ? inputs : json::array()) {
      const json name = input.is_object() ? member_or_null(input, input_members.name) : json();
      const json expression = input.is_object() ? member_or_null(input, input_members.expression) : json();
      if (name.is_string() && expression.is_string()) variant.inputs.push_back({name, expression});
    }
    // The variant and its label are added together, after the entries that are not objects have
    // been passed over, so the two lists stay in step.
    sent.push_back(std::move(variant));
    labels.push_back(member_or_null(entry, members.label));
  }
  const analysis::DesignVariantsRead read = analysis::read_design_variants(sent, parameters);
  if (read.fault) return refuse_input(*read.fault, parameters);
  const json* print = print_field.find(context.args);

  // Shared because the work goes on in continuations after this function has returned, and each of
  // them holds its own reference.
  auto asked = std::make_shared<VariantsAsked>();
  asked->registry = &registry;
  const DocumentSlot& live = context.document_slot();
  asked->timeline = plain_records(live.timeline);
  asked->file = live.file_path;
  asked->parameters = parameters;
  asked->variants = read.variants;
  asked->labels = std::move(labels);
  // Anything but an object is treated as no print request, so the versions are weighed without an
  // estimate.
  if (print && print->is_object()) asked->print = *print;
  // Starts the chain with the document as it is now: no table, and an empty row that this first
  // step does not use.
  return weigh_next(context, asked, json(), nullptr);
}

// The print arguments are query.print_estimate's as registered, so the schema and the handler
// (which holds their field) are completed once every command is.
void complete_design_variants(CommandDef& command, const Registry& registry) {
  const CommandDef* estimate = registry.find("query.print_estimate");
  if (!estimate) {
    // Thrown, not returned as a refusal, because a missing query.print_estimate is a mistake in
    // how the commands are registered and not something a client could put right.
    throw std::logic_error("query.design_variants copies query.print_estimate's schema, so it is registered.");
  }
  // Held by a shared pointer that the handler captures, so the field lives as long as the handler
  // and any copies of it.
  auto print = std::make_shared<const SchemaField>("print", print_schema(*estimate));
  command.schema = object_schema({argument_fields<VariantsArguments>().variants, *print});
  // The registry is captured by reference and its address is later stored in VariantsAsked, so it
  // must outlive this command.
  command.handler = [&registry, print](Context& context) { return design_variants(registry, context, *print); };
}

}  // namespace query_design_variants_detail

// Sets no schema or handler, as both depend on another command. after_registration names the
// function that adds them, and until it has run this definition cannot answer a call.
CommandDef query_design_variants() {
  using namespace query_design_variants_detail;
  return {
      .name = "query.design_variants",
      .summary =
          "Builds several versions of the part at different parameter values and weighs each one, without changing "
          "the document. Each variant names parameters, as query.parameters lists them, with new expressions, "
          "exactly as param.set would be sent. Kelvo installs all of a variant's values at once, rebuilds the whole "
          "part from its timeline in a scratch copy, measures it and throws the copy away.\n\n"
          "The rows come in the order given, each with label, inputs (each with the value it evaluated to), built "
          "and, when built: bodies; volume, area and mass (query.mass_properties' combined rollup, mass only when "
          "every solid has a material); size (x, y, z of every body's box together); requirements "
          "(query.requirements' counts and the ft: of each one that fails); and, when print is sent, print (seconds, "
          "grams and cost summed over every body query.print_estimate can estimate) with notPrinted naming the "
          "bodies it refused. A version that cannot be built is not a refusal: built is false, reason says why in "
          "the rebuild's own words, failedFeature names the ft: that refused, and the other versions are still "
          "built. current carries the same numbers for the document as it is now.\n\n"
          "The rows are not ranked: rank them yourself. To make a version the document, send its inputs as "
          "param.set, one per parameter, under one group. Nothing is changed or recorded. Each version is a whole "
          "rebuild, so ask only for the ones worth comparing.",
      .readOnly = true,
      .command_class = CommandClass::other,
      .needs_document = true,
      .after_registration = complete_design_variants,
  };
}

}  // namespace kelvo::bus
