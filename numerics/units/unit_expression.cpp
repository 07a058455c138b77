// Arithmetic over unit names.
#include "numerics/units/unit_expression.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace zyr::numerics {

// A recursive-descent parser that fills a UnitExpression's node vector, one method per precedence
// level (Sum, Product, Unary, Power, Primary). Each method returns the index of the node it built,
// or -1 on error. Children are always appended before their parent, so a parent's index is higher
// than its operands'. For example, "kg/m**3" over {kg, m} yields kg=0, m=1, 3=2, Pow(1,2)=3 and
// Div(0,3)=4.
class UnitExpressionParser {
public:
    // Only references are kept, so the text and the variable list must outlive the parser.
    UnitExpressionParser(UnitExpression& e, const std::string& text, const std::vector<std::string>& variables)
        : e_(e), s_(text), vars_(variables)
    {
    }

    // Succeeds only if the whole text is consumed: for "kg)" the ')' is left unread and Run
    // returns false.
    bool Run()
    {
        e_.nodes_.clear();
        int root = Sum();
        SkipBlanks();
        if (root < 0 || pos_ != s_.size()) return false;
        e_.root_ = root;
        return true;
    }

private:
    // Counts the nesting through parentheses, unary signs and exponents, so the parser's own
    // recursion stays bounded.
    static constexpr int kMaxDepth = 200;
    static constexpr size_t kMaxNodes = 2000;
    using Op = UnitExpression::Op;

    UnitExpression& e_;
    const std::string& s_;
    const std::vector<std::string>& vars_;
    // Index of the next unread character of s_; every level reads from here and advances it.
    size_t pos_ = 0;
    int depth_ = 0;

    void SkipBlanks()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }

    int Add(UnitExpression::Node node)
    {
        // Evaluation recurses along the tree: bound its size, and with it the depth.
        if (e_.nodes_.size() >= kMaxNodes) return -1;
        e_.nodes_.push_back(node);
        return static_cast<int>(e_.nodes_.size()) - 1;
    }

    // A failed operand makes the result fail, so -1 passes up through every level to Run.
    int Binary(Op op, int left, int right)
    {
        if (left < 0 || right < 0) return -1;
        UnitExpression::Node n{op};
        n.left = left;
        n.right = right;
        return Add(n);
    }

    // Left-associative: "a-b-c" builds Sub(Sub(a,b),c).
    int Sum()
    {
        int left = Product();
        for (;;) {
            SkipBlanks();
            if (left < 0 || pos_ >= s_.size() || (s_[pos_] != '+' && s_[pos_] != '-')) return left;
            Op op = s_[pos_] == '+' ? Op::Add : Op::Sub;
            ++pos_;
            left = Binary(op, left, Product());
        }
    }

    int Product()
    {
        int left = Unary();
        for (;;) {
            SkipBlanks();
            if (left < 0 || pos_ >= s_.size()) return left;
            // A '*' that starts "**" is left to the power level and is never read as a product.
            if (s_[pos_] == '*' && !(pos_ + 1 < s_.size() && s_[pos_ + 1] == '*')) {
                ++pos_;
                left = Binary(Op::Mul, left, Unary());
            } else if (s_[pos_] == '/') {
                ++pos_;
                left = Binary(Op::Div, left, Unary());
            } else {
                return left;
            }
        }
    }

    // Signs bind looser than powers: "-a**2" becomes Neg(Pow(a,2)). A '+' adds no node.
    int Unary()
    {
        SkipBlanks();
        if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) {
            bool negative = s_[pos_] == '-';
            ++pos_;
            if (++depth_ > kMaxDepth) return -1;
            int operand = Unary();
            --depth_;
            if (operand < 0 || !negative) return operand;
            UnitExpression::Node n{Op::Neg};
            n.left = operand;
            return Add(n);
        }
        return Power();
    }

    // The exponent is parsed by Unary, so a signed exponent as in "m**-2" is accepted.
    int Power()
    {
        int base = Primary();
        SkipBlanks();
        if (base < 0 || pos_ >= s_.size()) return base;
        if (s_.compare(pos_, 2, "**") == 0)
            pos_ += 2;
        else if (s_[pos_] == '^')
            ++pos_;
        else
            return base;
        if (++depth_ > kMaxDepth) return -1;
        int exponent = Unary();  // right-associative: a**b**c = a**(b**c)
        --depth_;
        return Binary(Op::Pow, base, exponent);
    }

    // Returns the node of a parenthesised sum, a number, a listed variable or "pi". Any other name
    // or character fails with -1.
    int Primary()
    {
        SkipBlanks();
        if (pos_ >= s_.size()) return -1;
        char c = s_[pos_];
        if (c == '(') {
            ++pos_;
            if (++depth_ > kMaxDepth) return -1;
            int inner = Sum();
            --depth_;
            SkipBlanks();
            if (inner < 0 || pos_ >= s_.size() || s_[pos_] != ')') return -1;
            ++pos_;
            return inner;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return Number();
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = pos_;
            while (pos_ < s_.size() &&
                   (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
                ++pos_;
            std::string name = s_.substr(start, pos_ - start);
            // Listed variables are checked before "pi", so a variable named pi wins. The node
            // stores the variable's position in the list, which is also its index into the values
            // and powers arrays.
            for (size_t i = 0; i < vars_.size(); ++i) {
                if (vars_[i] == name) {
                    UnitExpression::Node n{Op::Variable};
                    n.variable = static_cast<int>(i);
                    return Add(n);
                }
            }
            if (name == "pi") {
                UnitExpression::Node n{Op::Number};
                n.number = M_PI;
                return Add(n);
            }
            return -1;
        }
        return -1;
    }

    // Digits with an optional decimal point and an exponent written e, E, d or D.
    int Number()
    {
        std::string text;
        size_t p = pos_;
        bool digits = false;
        while (p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p]))) {
            text += s_[p++];
            digits = true;
        }
        if (p < s_.size() && s_[p] == '.') {
            text += s_[p++];
            while (p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p]))) {
                text += s_[p++];
                digits = true;
            }
        }
        if (!digits) return -1;
        // 'd' and 'D' are rewritten as 'e' for strtod, so "1.5d3" gives 1500.
        if (p < s_.size() && (s_[p] == 'e' || s_[p] == 'E' || s_[p] == 'd' || s_[p] == 'D')) {
            size_t q = p + 1;
            std::string exponent = "e";
            if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) exponent += s_[q++];
            bool expDigits = false;
            while (q < s_.size() && std::isdigit(static_cast<unsigned char>(s_[q]))) {
                exponent += s_[q++];
                expDigits = true;
            }
            // Without exponent digits the letter is not consumed. "2e" then stops at 'e' and Run
            // fails on the unread text.
            if (expDigits) {
                text += exponent;
                p = q;
            }
        }
        pos_ = p;
        UnitExpression::Node n{Op::Number};
        n.number = strtod(text.c_str(), nullptr);
        return Add(n);
    }
};

bool UnitExpression::Parse(const std::string& text, const std::vector<std::string>& variables)
{
    root_ = -1;
    UnitExpressionParser parser(*this, text, variables);
    if (!parser.Run()) {
        nodes_.clear();
        root_ = -1;
        return false;
    }
    return true;
}

// values must hold one entry per variable given to Parse, in that order.
double UnitExpression::Value(const double* values) const
{
    return root_ < 0 ? 0.0 : ValueOf(root_, values);
}

bool UnitExpression::Power(const double* powers, double* result) const
{
    return root_ >= 0 && PowerOf(root_, powers, result);
}

// Division by zero and std::pow follow IEEE double rules, so they can yield inf or NaN rather than
// an error.
double UnitExpression::ValueOf(int node, const double* values) const
{
    const Node& n = nodes_[static_cast<size_t>(node)];
    switch (n.op) {
    case Op::Number: return n.number;
    case Op::Variable: return values[n.variable];
    case Op::Add: return ValueOf(n.left, values) + ValueOf(n.right, values);
    case Op::Sub: return ValueOf(n.left, values) - ValueOf(n.right, values);
    case Op::Mul: return ValueOf(n.left, values) * ValueOf(n.right, values);
    case Op::Div: return ValueOf(n.left, values) / ValueOf(n.right, values);
    case Op::Pow: return std::pow(ValueOf(n.left, values), ValueOf(n.right, values));
    case Op::Neg: return -ValueOf(n.left, values);
    }
    return 0.0;
}

// Neg nodes have no right child (right is -1), so only their left operand is checked. "pi" is a
// Number and counts as constant.
bool UnitExpression::IsConstant(int node) const
{
    const Node& n = nodes_[static_cast<size_t>(node)];
    if (n.op == Op::Variable) return false;
    if (n.op == Op::Number) return true;
    return IsConstant(n.left) && (n.right < 0 || IsConstant(n.right));
}

// Example for a length dimension with powers {kg:0, m:1}: in "kg/m**3", Pow gives 1*3=3 and Div
// gives 0-3=-3.
bool UnitExpression::PowerOf(int node, const double* powers, double* result) const
{
    const Node& n = nodes_[static_cast<size_t>(node)];
    double a = 0.0, b = 0.0;
    switch (n.op) {
    case Op::Number: *result = 0.0; return true;
    case Op::Variable: *result = powers[n.variable]; return true;
    case Op::Neg: return PowerOf(n.left, powers, result);
    case Op::Mul:
        if (!PowerOf(n.left, powers, &a) || !PowerOf(n.right, powers, &b)) return false;
        *result = a + b;
        return true;
    case Op::Div:
        if (!PowerOf(n.left, powers, &a) || !PowerOf(n.right, powers, &b)) return false;
        *result = a - b;
        return true;
    case Op::Pow:
        // Because the exponent holds no Variable node, it can be evaluated with a null values
        // array. For example, "m**(1/2)" gives the fractional power 0.5.
        if (!IsConstant(n.right) || !PowerOf(n.left, powers, &a)) return false;
        *result = a * ValueOf(n.right, nullptr);
        return true;
    case Op::Add:
    case Op::Sub: return false;
    }
    return false;
}

}  // namespace zyr::numerics
