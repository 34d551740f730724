#pragma once
// One constraint of a solver system: a few scalar equations (rows) over numbers reached by
// pointer, each with its residual and its gradient. The built-in vocabulary derives from this
// class, and so may any caller that needs an equation of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvo::sketch::gcs {

// The number a diagnosis reports a constraint by. 0 marks the system's own rules (arc rules and
// the like): they are never reported and never set aside.
using Tag = std::uint64_t;

// How a row's residual is judged: lengths against the size of the sketch, angles and other
// dimensionless rows absolutely.
enum class Scale { length, angle };

class Constraint {
public:
  // Every pointer must be non-null; a pointer may appear more than once.
  Constraint(std::vector<double*> params, std::size_t rows, Scale scale, Tag tag);
  virtual ~Constraint();
  Constraint(const Constraint&) = delete;
  Constraint& operator=(const Constraint&) = delete;

  const std::vector<double*>& params() const { return params_; }
  std::size_t rows() const { return rows_; }
  Scale scale() const { return scale_; }
  Tag tag() const { return tag_; }

  // Writes rows() residuals, and rows() x params().size() partial derivatives row by row, one
  // per entry of params(): a pointer listed twice gets one share in each of its entries, and the
  // solver adds them up. A state where a derivative is undefined (a line of zero length) must
  // still give finite numbers; 0 is the usual choice.
  virtual void evaluate(double* residuals, double* jacobian) const = 0;

  // Whether a row can depend on an entry of params() at all. The solver builds its sparsity and
  // its coupling of unknowns from this, so a row must not claim less than it uses.
  virtual bool row_uses(std::size_t row, std::size_t param) const;

protected:
  double value(std::size_t param) const { return *params_[param]; }

private:
  std::vector<double*> params_;
  std::size_t rows_;
  Scale scale_;
  Tag tag_;
};

// One equation written the way such formulas usually come: its value, and its derivative by one
// number at a time. For constraints built outside the solver's own vocabulary.
class CustomConstraint : public Constraint {
public:
  CustomConstraint(std::vector<double*> params, Scale scale, Tag tag);

  // The residual at the current values.
  virtual double error() const = 0;
  // The derivative of error() by the number `param` points at. Asked once for each distinct
  // pointer of params(), and for no other.
  virtual double grad(const double* param) const = 0;

  void evaluate(double* residuals, double* jacobian) const final;
};

}  // namespace kelvo::sketch::gcs
