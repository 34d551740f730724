// Recursive descent over the token list. Chains of operators are loops, and every rule that
// recurses counts a level against the nesting limit, so the native stack stays bounded whatever
// the text holds.
#include <algorithm>
#include <utility>

#include "expr/expression.hpp"
#include "failures.hpp"

namespace kelvo::expr {

namespace {

// The largest index value, which no node can have. A rule that returns it has already set the
// error, so callers just pass it on.
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// Turns the tokens into nodes appended to the caller's list. Each grammar rule starts at the
// cursor, consumes what it recognizes and returns the index of its node, or `kFailed`. From
// loosest to tightest the rules are `expression`, `term`, `unary`, `power` and `primary`, and
// `primary` returns to `expression` for brackets and call arguments. The text must outlive the
// parser, since the tokens view into it.
class Parser {
public:
  Parser(std::string_view text, std::vector<ExpressionNode>& nodes, ExpressionError& error)
      : text_(text), tokens_(tokenize(text)), nodes_(nodes), error_(error) {}

  std::size_t parse_all() {
    // Enough for a typical expression; a long one grows as it goes, so that a text that fails
    // early never reserves for all of its tokens.
    constexpr std::size_t kFirstReserve = 32;
    nodes_.reserve(std::min(tokens_.size(), kFirstReserve));
    const std::size_t root = expression();
    if (root == kFailed) return kFailed;
    // A complete expression may be followed by leftovers: "1 2" stops after the 1 and is refused
    // at position 2.
    if (current().kind != TokenKind::end) {
      return fail(failures::unexpected_token, {{"token", printable_token(current().text)}},
                  current().position);
    }
    return root;
  }

private:
  // One active level of the nesting limit for as long as it lives.
  class Level {
  public:
    explicit Level(Parser& parser) : parser_(parser), entered_(parser.enter_level()) {}
    ~Level() {
      // A refused level was never counted, so giving it back would make `depth_` too small, or
      // wrap it around at zero.
      if (entered_) --parser_.depth_;
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    bool entered() const { return entered_; }

  private:
    Parser& parser_;
    bool entered_;
  };

  const Token& current() const { return tokens_[cursor_]; }
  // Clamped to the last token, so looking ahead from the end token yields that token again.
  const Token& next() const { return tokens_[std::min(cursor_ + 1, tokens_.size() - 1)]; }
  bool at(TokenKind kind) const { return current().kind == kind; }
  void advance() {
    // The cursor never passes the final end token, which keeps `current` valid however often a
    // rule advances.
    if (cursor_ + 1 < tokens_.size()) ++cursor_;
  }

  bool enter_level() {
    // Levels are not the same as brackets: `expression`, `term` and `power` take one each, so
    // every nested bracket pair costs three, and a sign costs one more.
    if (depth_ >= failures::kMaxDepth) {
      fail(failures::too_deep, {{"depth", failures::kMaxDepth}}, current().position);
      return false;
    }
    ++depth_;
    return true;
  }

  std::size_t fail(const MessageTemplate& message, MessageArguments args, std::size_t position) {
    error_ = failures::make(message, std::move(args), FailureKind::syntax, position);
    return kFailed;
  }

  // Children are added before their parent, which is what makes their indexes smaller than the
  // parent's.
  std::size_t add(ExpressionNode node) {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
  }

  std::size_t add_infix(char op, std::size_t left, std::size_t right, std::size_t position) {
    ExpressionNode node;
    node.kind = NodeKind::infix;
    node.op = op;
    node.children = {left, right};
    node.position = position;
    return add(std::move(node));
  }

  // expression: term (('+' | '-') term)*
  std::size_t expression() {
    const Level level(*this);
    if (!level.entered()) return kFailed;
    std::size_t left = term();
    // Folding into `left` makes the chain bind to the left: "8-3-2" becomes (8-3)-2, which is 3.
    // The loop itself holds a single level however long the chain is.
    while (left != kFailed && (at(TokenKind::plus) || at(TokenKind::minus))) {
      // The reference survives `advance`, which moves the cursor and leaves `tokens_` untouched.
      const Token& op = current();
      advance();
      const std::size_t right = term();
      left = right == kFailed ? kFailed : add_infix(op.text[0], left, right, op.position);
    }
    return left;
  }

  // term: unary (('*' | '/') unary)*
  std::size_t term() {
    const Level level(*this);
    if (!level.entered()) return kFailed;
    std::size_t left = unary();
    while (left != kFailed && (at(TokenKind::star) || at(TokenKind::slash))) {
      const Token& op = current();
      advance();
      const std::size_t right = unary();
      left = right == kFailed ? kFailed : add_infix(op.text[0], left, right, op.position);
    }
    return left;
  }

  // unary: ('+' | '-') unary | power. A plus sign leaves no trace.
  std::size_t unary() {
    // Without a sign no level is taken here, as `power` takes its own. The sign is applied outside
    // the power, so "-2^2" negates 2^2 and means -4.
    if (!at(TokenKind::plus) && !at(TokenKind::minus)) return power();
    const Level level(*this);
    if (!level.entered()) return kFailed;
    const Token& sign = current();
    advance();
    const std::size_t operand = unary();
    if (operand == kFailed || sign.kind == TokenKind::plus) return operand;
    ExpressionNode node;
    node.kind = NodeKind::negate;
    node.children = {operand};
    node.position = sign.position;
    return add(std::move(node));
  }

  // power: primary ('^' unary)?  A unary exponent makes '^' bind to the right.
  std::size_t power() {
    const Level level(*this);
    if (!level.entered()) return kFailed;
    const std::size_t base = primary();
    if (base == kFailed || !at(TokenKind::caret)) return base;
    const Token& op = current();
    advance();
    // Reading the exponent through `unary` allows "2^-1" and groups "2^3^2" as 2^(3^2), which is
    // 512.
    const std::size_t exponent = unary();
    return exponent == kFailed ? kFailed : add_infix('^', base, exponent, op.position);
  }

  std::size_t primary() {
    const Token& token = current();
    switch (token.kind) {
      case TokenKind::number: {
        ExpressionNode node;
        node.kind = NodeKind::number;
        node.value = token.value;
        node.position = token.position;
        advance();
        return add(std::move(node));
      }
      case TokenKind::identifier:
        // The token after the identifier decides between a call and a name. Neither the function
        // name nor the number of arguments is checked here, so an unknown function still parses.
        if (next().kind == TokenKind::open) return call();
        {
          ExpressionNode node;
          node.kind = NodeKind::name;
          node.name = token.text;
          node.position = token.position;
          advance();
          return add(std::move(node));
        }
      case TokenKind::open: return bracketed();
      case TokenKind::end:
        // The failure lies at the text length, just past the last byte, because there is no token
        // to point at.
        return fail(text_.empty() ? failures::empty : failures::stops_early, {},
                    text_.size());
      default:
        return fail(failures::cannot_start_value, {{"token", printable_token(token.text)}},
                    token.position);
    }
  }

  std::size_t bracketed() {
    // Remembered before the contents are read, so that an unclosed bracket is reported where it
    // opens: position 2 for "2*(3+4". Brackets add no node; the inner index is returned as it is.
    const std::size_t open_position = current().position;
    advance();
    const std::size_t inner = expression();
    if (inner == kFailed) return kFailed;
    if (!at(TokenKind::close)) return fail(failures::bracket_unclosed, {}, open_position);
    advance();
    return inner;
  }

  std::size_t call() {
    ExpressionNode node;
    node.kind = NodeKind::call;
    node.name = current().text;
    node.position = current().position;
    advance();  // the name
    advance();  // the opening bracket
    // An empty argument list is accepted and gives a call node without children.
    if (at(TokenKind::close)) {
      advance();
      return add(std::move(node));
    }
    while (true) {
      const std::size_t argument = expression();
      if (argument == kFailed) return kFailed;
      node.children.push_back(argument);
      if (at(TokenKind::comma)) {
        // A comma commits to another argument, so "max(1,)" fails in `primary` at the closing
        // bracket, position 6.
        advance();
      } else if (at(TokenKind::close)) {
        advance();
        return add(std::move(node));
      } else {
        return fail(failures::call_unclosed, {{"name", node.name}}, current().position);
      }
    }
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  // Index of the token being looked at, always within `tokens_`.
  std::size_t cursor_ = 0;
  std::size_t depth_ = 0;
  std::vector<ExpressionNode>& nodes_;
  ExpressionError& error_;
};

}  // namespace

bool parse(std::string_view text, std::vector<ExpressionNode>& nodes, std::size_t& root,
           ExpressionError& error) {
  nodes.clear();
  root = 0;
  // Checked before the parser is constructed, because its constructor already tokenizes the whole
  // text.
  if (text.size() > failures::kMaxLength) {
    error = failures::make(failures::too_long, {{"length", text.size()}, {"maximum", failures::kMaxLength}},
                           FailureKind::syntax, failures::kMaxLength);
    return false;
  }
  Parser parser(text, nodes, error);
  const std::size_t parsed = parser.parse_all();
  if (parsed == kFailed) {
    // A failed parse may have left some nodes behind; they are dropped so that the caller sees an
    // empty list and root 0.
    nodes.clear();
    root = 0;
    return false;
  }
  root = parsed;
  // Clears what an earlier failure may have left in the caller's error object.
  error = ExpressionError();
  return true;
}

}  // namespace kelvo::expr
