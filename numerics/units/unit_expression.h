// Arithmetic over unit names: the small expression form in which compound units ("kg/m**3",
// "W/m**2/K") and the conversion texts of the units file ("/180*M_PI") are written.
//
// Grammar: sums of products; '*', '/', '**' or '^' (right-associative, binds tightest), unary
// signs, parentheses, numbers with a decimal point and an exponent written e, E, d or D, the
// constant "pi", and variables named at parse time. Parentheses nest at most 200 deep and an
// expression holds at most 2000 terms and operators.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zyr::numerics {

class UnitExpression {
public:
    // Compiles `text`; false when it is not a well-formed expression over `variables`.
    bool Parse(const std::string& text, const std::vector<std::string>& variables);

    // The value with variable i set to values[i].
    double Value(const double* values) const;

    // The dimension exponent of the expression when variable i carries powers[i]: a variable
    // gives its power, a number none, a product adds, a quotient subtracts, a power multiplies
    // its base's power by the exponent's value (which must hold no variable). Sums and
    // differences have no power: false.
    bool Power(const double* powers, double* result) const;

private:
    enum class Op { Number, Variable, Add, Sub, Mul, Div, Pow, Neg };
    struct Node {
        Op op;
        double number = 0.0;
        int variable = -1;
        int left = -1;
        int right = -1;
    };
    std::vector<Node> nodes_;
    int root_ = -1;

    double ValueOf(int node, const double* values) const;
    bool PowerOf(int node, const double* powers, double* result) const;
    bool IsConstant(int node) const;

    friend class UnitExpressionParser;
};

}  // namespace zyr::numerics
