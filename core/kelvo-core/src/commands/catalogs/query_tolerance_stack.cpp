// query.tolerance_stack: a one-dimensional tolerance stack-up. A chain of sizes, each with its
// tolerance and a direction, is added into one result, read both at its worst case and as a
// statistical (RSS) spread; a size is a drawing dimension read off the drawing now, or a size the
// caller has in hand.
#include <optional>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/command/reply_text.hpp"
#include "catalog/iso286_fits.hpp"
#include "catalog/tolerance_stack.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/dimension_label.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/dimension_rows.hpp"
#include "drawing/view_chains.hpp"

namespace kelvo::bus {
namespace query_tolerance_stack_detail {

// Answers a tolerance stack request in four steps: check the requirement, turn each chain entry
// into a StackContributor, hand the bare sizes to catalog::add_up_tolerance_stack, and write the
// reply from its result. An entry gets its size either from the arguments, through
// parse_contributor_tolerance, or from a drawing, through read_dimension; both fill the same
// StackSize, so the sum does not care which it was. The first entry that cannot be read ends the
// command, with no partial result. The field structs describe the schema and also read the
// arguments, and the templates here hold the wording of the refusals.
constexpr MessageTemplate both_or_neither_hint{
    "tolerance_stack_input.both_or_neither.hint",
    "Send dimensionId to read a drawing dimension's measured size and tolerance, or nominal (with an optional "
    "tolerance) for a size you have in hand - one of the two."};
// Chosen together with neither_given by one comparison in add_up_stack, and both share the hint
// above. The {n} in these texts counts from 1, as index does in the reply.
constexpr MessageTemplate both_given{
    "tolerance_stack_input.both_given",
    "Contributor {n} gives both dimensionId and nominal, and a contributor is one or the other."};
constexpr MessageTemplate neither_given{"tolerance_stack_input.neither_given",
                                        "Contributor {n} gives neither dimensionId nor nominal, so it has no size."};
constexpr Refusal dimension_owns_tolerance{
    ErrorCode::invalid_argument, "tolerance_stack_input.dimension_owns_tolerance",
    "Contributor {n} reads {id}, whose tolerance is the drawing's, so it takes no tolerance of its own.",
    "Drop tolerance, or change the dimension's own with drawing.set_dimension."};
// {label} is filled with the words "Contributor 2" and the like, so this text can name the
// contributor without an {n} of its own.
constexpr Refusal no_such_dimension{ErrorCode::unknown_entity, "tolerance_stack.names_dimension_exists_document",
                                    "{label} names {id}, and no dimension {id} exists in this document.",
                                    "query.drawings lists every dimension (dm:) a drawing holds."};
// The kind argument selects the sentence: "angular" takes the first branch, and anything else, in
// practice "ordinate" for both the x and y kinds, takes the other.
constexpr Refusal dimension_not_length{
    ErrorCode::invalid_argument, "tolerance_stack_input.dimension_not_length",
    "{kind, select, angular {Contributor {n} reads {id}, an angular dimension, and a stack adds lengths.} other "
    "{Contributor {n} reads {id}, an ordinate dimension, and a stack adds lengths.}}",
    "Use an aligned, horizontal, vertical, radial or diameter dimension, or give the size as nominal."};
constexpr Refusal dimension_unresolved{
    ErrorCode::invalid_argument, "tolerance_stack_input.dimension_unresolved",
    "Contributor {n} reads {id}, which measures nothing now: its references no longer resolve.",
    "Reattach it with drawing.set_dimension '{ entities }', or give the size as nominal."};
// {reason} is filled by read_dimension with the lookup's own explanation, or with
// kNoDeviationsThere when the lookup gives none.
constexpr Refusal class_not_stated{
    ErrorCode::invalid_argument, "tolerance_stack_input.class_not_stated",
    "Contributor {n} reads {id}, whose class the table cannot state at that size: {reason}",
    "Change the dimension's class, or give the size as nominal with a deviation tolerance."};
constexpr MessageTemplate tolerance_spelling_hint{
    "tolerance_stack_input.tolerance_spelling.hint",
    "Send the tolerance in query.drawings' own spelling: '{type: \"none\"}', '{type: \"symmetric\", value}', '{type: "
    "\"deviation\" or \"limits\", upper, lower}' or '{type: \"fit\", designation}'."};
constexpr MessageTemplate none_takes_nothing{"tolerance_stack_input.none_takes_nothing",
                                             "Contributor {n}'s tolerance type none takes nothing else."};
constexpr MessageTemplate symmetric_needs_value{
    "tolerance_stack_input.symmetric_needs_value",
    "Contributor {n}'s symmetric tolerance needs value, a number greater than 0, and nothing else."};
// One template serves two tolerance types, so the caller has to pass type as well as n for the
// right sentence to be picked.
constexpr MessageTemplate bounds_needed{
    "tolerance_stack_input.bounds_needed",
    "{type, select, limits {Contributor {n}'s limits tolerance needs upper and lower, with upper not below lower, and "
    "nothing else.} other {Contributor {n}'s deviation tolerance needs upper and lower, with upper not below lower, "
    "and nothing else.}}"};
constexpr MessageTemplate fit_needs_designation{
    "tolerance_stack_input.fit_needs_designation",
    "Contributor {n}'s fit tolerance needs designation, a class such as H7 or g6, and nothing else."};
// The number is called contributor here, not n, because the arguments also carry those of the fit
// lookup's own message, and {fitReason} holds that whole message.
constexpr MessageTemplate fit_refused{"tolerance_stack_input.fit_refused", "Contributor {contributor}: {fitReason}"};

constexpr const char* kNoNumberStated = "The dimension states no number for the class to be read at.";
// Starts in lower case because it is placed after the colon in class_not_stated.
constexpr const char* kNoDeviationsThere = "the table states no deviations there.";

// A size as sent or read, with what the reply echoes of it: the name as sent (null when none is),
// the dimension read, the class of a fit.
struct StackContributor {
  // Holds the nominal, the signed deviations and the sign. This is the only part handed to the
  // sum; the other members exist for the reply.
  catalog::StackSize size;
  // Points into the command's arguments and owns nothing, so those arguments must stay in place
  // until the contributors have been written.
  const json* name = nullptr;
  std::optional<std::string> dimension_id;
  // Set for a fit from either source, the class as sent or the one on the drawing's dimension, and
  // left empty for other tolerances.
  std::optional<std::string> designation;
};

// The members of a size's tolerance, of a contributor and of the requirement, each described by the
// field that holds it.
struct ToleranceMembers {
  // The only required member, since which others are allowed depends on it. The schema cannot say
  // that value goes with symmetric alone; parse_contributor_tolerance enforces the pairing.
  SchemaField type{"type", {{"type", "string"}, {"enum", {"none", "symmetric", "deviation", "limits", "fit"}}}, true};
  NumberField value{"value", {{"type", "number"}}, false};
  NumberField upper{"upper", {{"type", "number"}}, false};
  NumberField lower{"lower", {{"type", "number"}}, false};
  SchemaField designation{"designation", {{"type", "string"}}};
};

// The schema marks none of these as required, because dimensionId and nominal exclude each other;
// the rule that exactly one is present is kept in add_up_stack.
struct ContributorMembers {
  SchemaField dimension_id{
      "dimensionId",
      {{"type", "string"},
       {"description",
        "A drawing dimension, e.g. \"dm:3\": its measured size and its own tolerance (a fit's deviations at that "
        "size) are read off the drawing. Linear, radial (the radius) or diameter kinds; an angular or ordinate "
        "dimension is refused. query.drawings lists them."}}};
  SchemaField nominal{
      "nominal",
      {{"type", "number"},
       {"exclusiveMinimum", 0},
       {"description", "A size in millimetres - a length, always positive; which way it runs is sign's."}}};
  SchemaField tolerance{
      "tolerance",
      [] {
        // The tolerance schema is built from the same ToleranceMembers that the parser reads with,
        // so a member renamed there changes in both places.
        const ToleranceMembers& m = argument_fields<ToleranceMembers>();
        return object_schema(
            "The nominal's tolerance in query.drawings' own spelling: {type: \"none\"}, {type: \"symmetric\", value: "
            "0.1}, {type: \"deviation\" or \"limits\", upper: 0.1, lower: -0.05} (deviations from the nominal, "
            "signed), or {type: \"fit\", designation: \"H7\"} (ISO 286, looked up at the nominal). Omitted, the size "
            "is exact. Not with dimensionId - its tolerance is the drawing's.",
            {m.type, m.value, m.upper, m.lower, m.designation});
      }()};
  SchemaField sign{"sign",
                   {{"type", "integer"},
                    {"enum", {1, -1}},
                    {"description",
                     "1 when this size adds to the result, -1 when it takes away (a gap is the housing's length, -1 "
                     "times each part inside it). 1 when omitted."}}};
  SchemaField name{
      "name", {{"type", "string"}, {"description", "What this size is, echoed in the reply - \"lid thickness\"."}}};
};

// Either bound may be left out, which leaves that side open: {min: 0.05} sets a floor and no
// ceiling.
struct RequirementMembers {
  SchemaField min{"min", {{"type", "number"}}};
  SchemaField max{"max", {{"type", "number"}}};
};

// The tolerance holds its type and exactly `members` beside it.
bool has_exactly(const json& tolerance, std::initializer_list<const ArgumentField*> members) {
  const ToleranceMembers& m = argument_fields<ToleranceMembers>();
  // The count catches extra members and the presence tests catch wrong ones. {type: "symmetric",
  // value: 0.1} has 2 members against 1 + 1 and passes; adding upper makes 3 and fails.
  if (tolerance.size() != members.size() + 1 || !m.type.present(tolerance)) return false;
  for (const ArgumentField* member : members) {
    if (!member->present(tolerance)) return false;
  }
  return true;
}

// Used where the tolerance is badly spelled, so the answer comes with the hint listing the
// accepted forms. args must fill the placeholders of the message passed in.
Outcome refuse_spelling(const MessageTemplate& message, json args) {
  return Outcome::failure(make_error(ErrorCode::invalid_argument, message, tolerance_spelling_hint, std::move(args)));
}

// The tolerance of a size in hand, in query.drawings' spelling; a fit is looked up at the nominal.
std::optional<Outcome> parse_contributor_tolerance(const json& tolerance, std::size_t n, StackContributor& c) {
  const ToleranceMembers& m = argument_fields<ToleranceMembers>();
  const json* sent_type = m.type.find(tolerance);
  // A missing type is read as "none", but has_exactly insists that type is present, so {} is
  // refused with the none message and not taken as an exact size.
  const std::string type = sent_type ? sent_type->get<std::string>() : std::string("none");
  if (type == "none") {
    // Nothing is written to the contributor here: an exact size keeps the deviations its StackSize
    // started with.
    if (!has_exactly(tolerance, {})) return refuse_spelling(none_takes_nothing, {{"n", n}});
    return std::nullopt;
  }
  if (type == "symmetric") {
    const std::optional<double> value = m.value.find(tolerance);
    // The exact-member test alone is not enough: value must also read as a number and be above 0,
    // so a symmetric tolerance of 0 is refused and has to be sent as none.
    if (!has_exactly(tolerance, {&m.value}) || !value || !(*value > 0.0)) {
      return refuse_spelling(symmetric_needs_value, {{"n", n}});
    }
    c.size.upper = *value;
    // One number becomes a signed pair: a value of 0.1 gives upper 0.1 and lower -0.1.
    c.size.lower = -c.size.upper;
    return std::nullopt;
  }
  if (type == "deviation" || type == "limits") {
    // Limits too are deviations from the nominal, as the drawings spell them.
    const std::optional<double> upper = m.upper.find(tolerance);
    const std::optional<double> lower = m.lower.find(tolerance);
    // Equal bounds pass, as does a band lying wholly on one side of the nominal, such as upper 0.3
    // and lower 0.1; only upper below lower is refused.
    if (!has_exactly(tolerance, {&m.upper, &m.lower}) || !upper || !lower || *upper < *lower) {
      return refuse_spelling(bounds_needed, {{"n", n}, {"type", type}});
    }
    c.size.upper = *upper;
    c.size.lower = *lower;
    return std::nullopt;
  }
  // Whatever type is left is handled as a fit, so a new type in the enum needs its own branch
  // above this one.
  const json* sent_designation = m.designation.find(tolerance);
  // The order matters: has_exactly proves that designation is present, and only then is the
  // pointer dereferenced.
  if (!has_exactly(tolerance, {&m.designation}) || !sent_designation->is_string()) {
    return refuse_spelling(fit_needs_designation, {{"n", n}});
  }
  const std::string& designation = sent_designation->get_ref<const std::string&>();
  // Needs the nominal, since ISO 286 deviations depend on size as well as class. add_up_stack
  // therefore sets c.size.nominal before it calls this method.
  catalog::FitLookup lookup = catalog::lookup_fit(designation, c.size.nominal);
  if (lookup.refusal) {
    const catalog::FitRefusal& why = *lookup.refusal;
    // Starts from the lookup's own arguments, so the placeholders in its hint can still be filled,
    // then adds the two that fit_refused names.
    json args = message_arguments_json(why.message_args);
    args["contributor"] = n;
    args["fitReason"] = message_payload(why.message, why.message_id, message_arguments_json(why.message_args));
    // The hint is the lookup's, not the general spelling hint, because the tolerance was well
    // formed and only its class or size was refused.
    return Outcome::failure(make_error(ErrorCode::invalid_argument, fit_refused,
                                       {why.hint_id, why.hint_template}, std::move(args)));
  }
  // Reached only when the lookup gave no refusal, which is taken to mean that deviations is set.
  c.size.upper = lookup.deviations->upper;
  c.size.lower = lookup.deviations->lower;
  c.designation = designation;
  return std::nullopt;
}

// A drawing dimension: its measured size and its own tolerance, read off the drawing now, measured
// in its view as query.view_geometry measures it.
std::optional<Outcome> read_dimension(Context& context, const std::string& id, std::size_t n, StackContributor& c,
                                      std::optional<drawing::ReferenceResolver>& references) {
  // This is where the command first needs a document, so a chain made only of nominal sizes works
  // with none open.
  const DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  const doc::Document& document = *slot.document;
  // Parsed once: the dimension, its view, sheet and drawing are found by its number.
  const doc::DrawingPlace<doc::DrawingDimension> place =
      document.drawings().locate<doc::DrawingDimension>(doc::parse_number<doc::DimensionNumber>(id).value);
  const doc::DrawingDimension* dimension = place.item;
  const doc::View* view = place.view;
  // A dimension with no view cannot be measured, since the measurement needs the view's basis, so
  // it gets the same answer as an unknown id.
  if (!dimension || !view) {
    return Outcome::failure(no_such_dimension, {{"label", "Contributor " + std::to_string(n)}, {"id", id}}, {id});
  }
  using K = doc::DimensionKind;
  // Checked before measuring, so an angle in degrees cannot enter a sum of millimetres, and an
  // ordinate dimension is turned away whether it runs along x or y.
  if (dimension->kind == K::angular || dimension->kind == K::ordinate_x || dimension->kind == K::ordinate_y) {
    return Outcome::failure(dimension_not_length,
                            {{"n", n}, {"id", id}, {"kind", dimension->kind == K::angular ? "angular" : "ordinate"}},
                            {id});
  }
  // Stands in when the dimension's view has no sheet, so view_basis_of still has one to read. It
  // is static because it is constant and need be built only once.
  static const doc::Sheet no_sheet;
  const doc::Sheet* sheet = place.sheet;
  const doc::Drawing* drawing = place.drawing;
  const doc::ProjectionAngle projection = drawing ? drawing->projection : doc::ProjectionAngle::first;
  // The resolver is built for the first dimension and reused for later ones. The caller owns the
  // optional, so a chain reading ten dimensions builds one resolver and a chain of nominals builds
  // none.
  if (!references) references.emplace(document);
  // The label is made first and then completed by measure_dimension, which receives it as its last
  // argument; dangling and value are read only after that call.
  drawing::DimensionLabel measured = drawing::dimension_label_of(*dimension, document.units());
  drawing::measure_dimension(*dimension, drawing::view_basis_of(sheet ? *sheet : no_sheet, *view, projection),
                             *references, measured);
  // Both conditions are needed before the value is dereferenced: a dangling reference and a
  // missing number each end in the same refusal.
  if (measured.dangling || !measured.value) return Outcome::failure(dimension_unresolved, {{"n", n}, {"id", id}}, {id});
  c.size.nominal = *measured.value;
  const doc::DimensionTolerance& own = dimension->tolerance;
  switch (own.kind) {
    case doc::ToleranceKind::none:
      break;
    case doc::ToleranceKind::symmetric:
      c.size.upper = own.upper;
      // A symmetric tolerance is held in upper alone, so the lower deviation is its negative: 0.05
      // gives 0.05 and -0.05.
      c.size.lower = -own.upper;
      break;
    case doc::ToleranceKind::deviation:
    case doc::ToleranceKind::limits:
      c.size.upper = own.upper;
      c.size.lower = own.lower;
      break;
    case doc::ToleranceKind::fit: {
      // Reads the deviations from the measured label, so they belong to the size as it is now; a
      // model change that moves the size can change them.
      const drawing::FitDeviations fit = drawing::dimension_fit_deviations(measured);
      // Both deviations must be known. With only one, the code falls through to the refusal, since
      // half a band cannot be summed.
      if (fit.upper && fit.lower) {
        c.size.upper = *fit.upper;
        c.size.lower = *fit.lower;
        c.designation = own.designation;
        break;
      }
      const json reason = fit.reason.empty() ? json(kNoDeviationsThere) : json(fit.reason);
      return Outcome::failure(class_not_stated, {{"n", n}, {"id", id}, {"reason", {{"message", reason}}}}, {id});
    }
  }
  return std::nullopt;
}

// The chain must hold 1 to 500 entries by its schema, and the upper limit also bounds the rows the
// reply has to carry.
struct QueryToleranceStackArguments {
  ListField chain{
      "chain",
      "The sizes in the loop, in order. Each is a drawing dimension (dimensionId) or a size you have in hand "
      "(nominal, with an optional tolerance), with sign saying which way it runs.",
      [] {
        const ContributorMembers& m = argument_fields<ContributorMembers>();
        return object_schema({m.dimension_id, m.nominal, m.tolerance, m.sign, m.name});
      }(),
      {.least = 1, .most = 500, .required = true}};
  SchemaField requirement{
      "requirement",
      object_schema("What the result must stay within, e.g. {min: 0.05} for a gap that must never close. The reply "
                    "says whether each method meets it; missing it is an answer, never a refusal.",
                    {argument_fields<RequirementMembers>().min, argument_fields<RequirementMembers>().max})};
};

// Writes the keys shared by worstCase and rss; the mean is added to rss afterwards by
// add_up_stack.
json band_to_json(const catalog::StackBand& band) {
  return {{"max", band.max}, {"min", band.min}, {"upper", band.upper}, {"lower", band.lower}};
}

// Gives the catalog's two refusals, from the limits check and from the sum, the form of a command
// failure, keeping their own message, hint and arguments.
Outcome refuse(const catalog::StackRefusal& refusal) {
  return Outcome::failure(
      make_error(ErrorCode::invalid_argument, refusal.message, refusal.hint, message_arguments_json(refusal.args)));
}

// A member that is missing or not a number gives no bound, so an explicit null on one side reads
// as open.
std::optional<double> bound(const json& requirement, const SchemaField& member) {
  const json* found = member.find(requirement);
  return found != nullptr && found->is_number() ? std::optional<double>(found->get<double>()) : std::nullopt;
}

// A member as sent, null when it was left out.
json sent_or_null(const json& requirement, const SchemaField& member) {
  const json* found = member.find(requirement);
  return found != nullptr ? *found : json();
}

// The requirement is checked before the chain, so bad limits are reported even if an entry is
// wrong too. Entries are then read in order and the first refusal is returned, which means a
// caller with two bad entries hears of the earlier one.
Outcome add_up_stack(Context& context) {
  const QueryToleranceStackArguments& fields = argument_fields<QueryToleranceStackArguments>();
  const RequirementMembers& limits = argument_fields<RequirementMembers>();
  const ContributorMembers& m = argument_fields<ContributorMembers>();
  catalog::ToleranceStackRequest request;
  const json* requirement = fields.requirement.find(context.args);
  if (requirement && requirement->is_object()) {
    request.requirement = catalog::StackLimits{bound(*requirement, limits.min), bound(*requirement, limits.max)};
    if (std::optional<catalog::StackRefusal> refusal = catalog::check_stack_limits(*request.requirement)) {
      return refuse(*refusal);
    }
  }

  std::vector<StackContributor> chain;
  std::optional<drawing::ReferenceResolver> references;
  const json& entries = fields.chain.list(context.args);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const json& entry = entries[i];
    const std::size_t n = i + 1;
    StackContributor c;
    // Only a negative number changes the sign, and it becomes exactly -1; otherwise the size keeps
    // the sign its StackSize started with. With a nominal of 50 added and 20 taken away, the
    // stack's nominal is 30.
    if (const json* sign = m.sign.find(entry); sign && sign->is_number() && sign->get<double>() < 0) c.size.sign = -1;
    c.name = m.name.find(entry);
    const bool by_dimension = m.dimension_id.present(entry);
    const bool by_nominal = m.nominal.present(entry);
    // Equal flags cover both mistakes at once: true and true means both were given, false and
    // false means neither, and by_dimension then tells which message fits.
    if (by_dimension == by_nominal) {
      return Outcome::failure(make_error(ErrorCode::invalid_argument, by_dimension ? both_given : neither_given,
                                         both_or_neither_hint, {{"n", n}}));
    }
    if (by_nominal) {
      c.size.nominal = m.nominal.find(entry)->get<double>();
      // A tolerance that is left out, or is not an object, is passed over here and the size stays
      // exact.
      if (const json* tolerance = m.tolerance.find(entry); tolerance && tolerance->is_object()) {
        if (std::optional<Outcome> refusal = parse_contributor_tolerance(*tolerance, n, c)) return std::move(*refusal);
      }
    } else {
      const std::string id = m.dimension_id.find(entry)->get<std::string>();
      c.dimension_id = id;
      // Refused before the drawing is read, so an entry with both a tolerance and an unknown id is
      // told about the tolerance first.
      if (m.tolerance.present(entry)) return Outcome::failure(dimension_owns_tolerance, {{"n", n}, {"id", id}}, {id});
      if (std::optional<Outcome> refusal = read_dimension(context, id, n, c, references)) return std::move(*refusal);
    }
    chain.push_back(std::move(c));
  }

  request.chain.reserve(chain.size());
  // Copies the sizes in chain order, which is what lets shares[i] be matched with chain[i] when
  // the rows are written.
  for (const StackContributor& c : chain) request.chain.push_back(c.size);
  const catalog::ToleranceStackOutcome added = catalog::add_up_tolerance_stack(request);
  if (added.refusal) return refuse(*added.refusal);
  // A reference into added, which therefore has to live until the last row has been written.
  const catalog::ToleranceStack& stack = *added.stack;
  json rss = band_to_json(stack.rss);
  rss["mean"] = stack.mean;
  // Starts as null and stays so when there is no requirement, so the reply has its requirement key
  // either way.
  json judged;
  if (stack.requirement) {
    // The limits are echoed as the caller sent them, not from the parsed doubles: {min: 0.05}
    // comes back with min 0.05 and max null.
    judged = {{"min", sent_or_null(*requirement, limits.min)},
              {"max", sent_or_null(*requirement, limits.max)},
              {"worstCaseMet", stack.requirement->worst_case_met},
              {"rssMet", stack.requirement->rss_met}};
  }
  Outcome reply = Outcome::success({{"nominal", stack.nominal},
                                    {"worstCase", band_to_json(stack.worst_case)},
                                    {"rss", std::move(rss)},
                                    {"requirement", std::move(judged)}});
  // Up to 500 rows: written as the frame's text where the reply goes into one.
  put_written_member(reply, context, "contributors", [&](auto& out) {
    const auto text_or_null = [&out](const std::optional<std::string>& text) {
      if (text) {
        out.value(*text);
      } else {
        out.value(nullptr);
      }
    };
    out.begin_array();
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const StackContributor& c = chain[i];
      out.begin_object();
      // The keys of a row are written in alphabetical order by hand, so a new one should go in at
      // its alphabetical place. Members without a value are written as null, not skipped, which
      // gives each row the same ten keys.
      out.key("designation");
      text_or_null(c.designation);
      out.key("dimensionId");
      text_or_null(c.dimension_id);
      out.key("index");
      // Counts from 1, so it agrees with the contributor number used in the refusals.
      out.value(i + 1);
      out.key("lower");
      out.value(c.size.lower);
      out.key("name");
      if (c.name) {
        out.value(*c.name);
      } else {
        out.value(nullptr);
      }
      out.key("nominal");
      out.value(c.size.nominal);
      out.key("rssShare");
      out.value(stack.shares[i].rss);
      out.key("sign");
      out.value(c.size.sign);
      out.key("upper");
      out.value(c.size.upper);
      out.key("worstShare");
      out.value(stack.shares[i].worst);
      out.end_object();
    }
    out.end_array();
  });
  return reply;
}

}  // namespace query_tolerance_stack_detail

// Takes its schema from the same argument structs the handler reads with. The summary says no
// document is needed unless a dimensionId is sent, which holds because read_dimension is the only
// step that asks for one.
CommandDef query_tolerance_stack() {
  using namespace query_tolerance_stack_detail;
  const QueryToleranceStackArguments& fields = argument_fields<QueryToleranceStackArguments>();
  return {
      .name = "query.tolerance_stack",
      .summary =
          "A 1D tolerance stack-up: add a chain of sizes, each with its tolerance and a direction, and get the "
          "result's worst case and its statistical (RSS) spread. Each contributor is a drawing dimension "
          "(dimensionId - its measured size and its own tolerance, a fit's deviations derived at that size) or a "
          "size in hand (nominal, with a tolerance in query.drawings' spelling, a fit looked up in ISO 286 at the "
          "nominal); sign 1 adds it and -1 takes it away, so a gap is the housing's length minus each part inside "
          "it. worstCase puts every size at the end of its band that pushes the result furthest; rss reads each band "
          "as a symmetric 3-sigma spread about its middle and combines them in quadrature, carrying the shift of an "
          "asymmetric band. Both give max and min, and upper and lower as deviations from the stack's nominal. Each "
          "contributor's worstShare and rssShare say how much of the variation it is - the one to tighten first has "
          "the largest rssShare. With a requirement ({min, max}) the reply says whether each method stays inside it. "
          "Nothing is changed: this is a read, and it needs no open document unless a dimensionId does.",
      .schema = object_schema({fields.chain, fields.requirement}),
      .readOnly = true,
      .handler = add_up_stack,
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
