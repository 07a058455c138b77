// The expression language: syntax checks of texts and variable names, the tokenizer and the
// one-pass tree builder.
//
// BuildTree reads the blank-free text from left to right. Operands hang on the right edge of
// the tree built so far; an operator walks down that right edge past looser operators and takes
// the place of the node where it stops, which gives precedence and associativity without a
// grammar stack. Groups and function arguments are built by recursive calls.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "numerics/expressions/expression_tree.h"
#include "core/global_params.h"
#include "core/messages.h"
#include "core/number_text.h"

// Each function's position in this table is the code stored in a function node's index. The second
// number is the argument class: 1 for one argument, 2 for exactly two, -1 for max and min, which
// take a comma list. Step tries the names in this order and needs "(" right after the name. So
// "atan2(" is not taken as "atan", because the character after "atan" is "2", and "log10(" is not
// taken as "log".
extern "C" const FunctionTableRow FunctionTable[FN_COUNT] = {
    {"sin", 1},   {"cos", 1},  {"tan", 1},   {"asin", 1},  {"acos", 1},  {"atan", 1}, {"atan2", 2},  {"abs", 1},
    {"fabs", 1},  {"sqrt", 1}, {"exp", 1},   {"log", 1},   {"log10", 1}, {"max", -1}, {"min", -1},   {"sinh", 1},
    {"cosh", 1},  {"tanh", 1}, {"asinh", 1}, {"acosh", 1}, {"atanh", 1}, {"sign", 2}, {"lsqrta", 2}, {"mod", 2},
    {"floor", 1}, {"ceil", 1}, {"round", 1}, {"smin", 2},  {"smax", 2},  {"sabs", 2},
};

namespace {

constexpr double kPi = 3.141592653589793;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
// The cast to unsigned char keeps tolower defined for characters with the high bit set.
char Lower(char c) { return static_cast<char>(tolower(static_cast<unsigned char>(c))); }

bool IsLegalChar(char c)
{
    // The '\0' test matters because strchr finds the terminator of its set, so without it '\0'
    // would count as legal.
    return IsLetter(c) || IsDigit(c) || (c != '\0' && strchr("!&()*+,-./<=>^_|", c) != nullptr);
}

// True when text starts with name, compared without regard to case.
bool StartsWithNoCase(const char* text, const char* name, size_t length)
{
    // Stops at the end of a text shorter than the name, so nothing past the terminator is read.
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\0' || Lower(text[i]) != Lower(name[i])) return false;
    return true;
}

// A name matches at text when text starts with it and the next character ends an identifier.
bool NameMatches(const char* text, const char* name)
{
    // A null or empty name never matches; an empty name would otherwise match at every position.
    if (!name || !*name) return false;
    size_t length = strlen(name);
    // The name "x" matches at "x+1" but not at "x1+1", where '1' continues the identifier.
    return StartsWithNoCase(text, name, length) && !IsNameChar(text[length]);
}

void Report(int quiet, const char* message, const char* text)
{
    // Prints only at quiet 0, with the caret at the start of the given text, which is already the
    // rest of the string from the failing token on.
    if (!quiet) PrintSyntaxError(message, text, 0);
}

// Operands and pending operators sit at the end of the right edge, so this is where AppendOperand
// hangs the next operand. A null root gives null.
BinaryTree* LastOfRightEdge(BinaryTree* root)
{
    BinaryTree* node = root;
    while (node && node->right) node = node->right;
    return node;
}

BinaryTree* NewNode(uint32_t kind, BinaryTree* parent)
{
    // GetBinaryTreePtr stops the run when memory runs out, so the node needs no null check.
    BinaryTree* node = GetBinaryTreePtr(parent);
    node->kind = kind;
    return node;
}

BinaryTree* NewConstant(double value, BinaryTree* parent)
{
    BinaryTree* node = NewNode(NODE_CONSTANT, parent);
    node->value = value;
    return node;
}

// Operator tokens, in the order the tokenizer tries them.
struct OperatorToken {
    const char* text;
    uint32_t kind;
};
// The order matters because the first prefix that matches wins: "**" comes before "*", ">=" and
// "<=" before ">" and "<", and "!=" before "!". A lone "=" matches nothing here.
constexpr OperatorToken kOperators[] = {
    {"+", NODE_PLUS},   {"-", NODE_MINUS}, {"**", NODE_POWER}, {"^", NODE_POWER}, {"*", NODE_TIMES},
    {"/", NODE_DIVIDE}, {">=", NODE_GE},   {"<=", NODE_LE},    {"==", NODE_EQ},   {"!=", NODE_NE},
    {"&&", NODE_AND},   {"||", NODE_OR},   {">", NODE_GT},     {"<", NODE_LT},    {"!", NODE_NOT},
};

// The operators that an operator of the given kind walks past on the right edge: the looser
// ones, and for the power its own kind too (right associativity).
bool InSkipSet(uint32_t k, uint32_t kind)
{
    // Example: in a+b*c the "*" walks past the PLUS root to b and takes its place, giving a+(b*c).
    // In a*b+c the "+" does not skip TIMES, so it takes the root and gives (a*b)+c. In a-b-c the
    // second "-" stops at the root, giving (a-b)-c. In a^b^c the second "^" skips the first,
    // giving a^(b^c).
    switch (k) {
    case NODE_AND: return kind == NODE_OR;
    case NODE_EQ:
    case NODE_NE: return kind == NODE_AND || kind == NODE_OR;
    case NODE_GT:
    case NODE_GE:
    case NODE_LT:
    case NODE_LE: return kind >= NODE_EQ && kind <= NODE_OR;
    case NODE_PLUS:
    case NODE_MINUS: return kind >= NODE_GT && kind <= NODE_OR;
    case NODE_TIMES:
    case NODE_DIVIDE: return kind == NODE_PLUS || kind == NODE_MINUS || (kind >= NODE_GT && kind <= NODE_OR);
    case NODE_POWER: return (kind >= NODE_PLUS && kind <= NODE_POWER) || (kind >= NODE_GT && kind <= NODE_OR);
    default: return false;
    }
}

// NODE_OPEN is the last kind after a multi-argument function's list, and a group sets
// NODE_VARIABLE. A "-" after either of them is therefore binary.
bool IsOperandKind(int kind) { return kind == NODE_VARIABLE || kind == NODE_CONSTANT || kind == NODE_OPEN; }

// One builder reads one level of text. Groups and argument pieces get a fresh builder one nesting
// level deeper. The destructor frees whatever partial tree root_ still holds, so every failure
// path that returns false leaves nothing behind.
class TreeBuilder {
public:
    TreeBuilder(int quiet, int n, char* const* names, int nesting)
        : quiet_(quiet), n_(n), names_(names), nesting_(nesting)
    {}
    ~TreeBuilder() { FreeBinaryTree(root_); }
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;

    BinaryTree* Build(const char* text);

private:
    bool Step();
    bool Group();
    bool Operator(uint32_t kind, size_t length);
    bool Arguments(BinaryTree* function, const std::string& text);
    bool PlaceOperand(BinaryTree* node, const char* failure);
    BinaryTree* Sub(const std::string& text);
    // Reports from the current position and returns false, so that callers can write "return
    // Fail(...)".
    bool Fail(const char* message)
    {
        Report(quiet_, message, s_.c_str() + pos_);
        return false;
    }
    bool OperandToken(BinaryTree** node, size_t* length);

    int quiet_;
    int n_;
    char* const* names_;
    int nesting_;
    // A working copy, because a unary minus inserts brackets into it while it is being read.
    std::string s_;
    size_t pos_ = 0;
    BinaryTree* root_ = nullptr;
    // The kind of the last token read, used to tell a unary minus from a binary one.
    int lastKind_ = 0;
    BinaryTree* pendingFunction_ = nullptr;  // function whose argument list comes next
};

// Refuses a group or argument deeper than EXPRESSION_MAX_NESTING. On failure the inner builder
// frees its own partial tree.
BinaryTree* TreeBuilder::Sub(const std::string& text)
{
    if (nesting_ + 1 > EXPRESSION_MAX_NESTING) {
        Fail("Expression nested too deeply");
        return nullptr;
    }
    TreeBuilder inner(quiet_, n_, names_, nesting_ + 1);
    return inner.Build(text.c_str());
}

BinaryTree* TreeBuilder::Build(const char* text)
{
    // A null or empty text gives null with no message; an empty argument piece such as the middle
    // one of max(a,,b) fails this way.
    if (!text || !*text) return nullptr;
    s_ = text;
    // The size is read again on each turn because Step may lengthen s_ by inserting brackets.
    while (pos_ < s_.size())
        if (!Step()) return nullptr;
    if (!root_) {
        pos_ = 0;
        Fail("Cannot add arithmetic operation");
        return nullptr;
    }
    // Refuses a tree whose right edge ends in an operator, or a function whose argument list never
    // came.
    BinaryTree* last = LastOfRightEdge(root_);
    if (IsOperatorNode(last) || pendingFunction_) {
        pos_ = 0;
        Fail("Cannot add arithmetic operation");
        return nullptr;
    }
    // TreeNestingHeight counts the nodes into nodes while it measures the height, so both limits
    // are checked on one walk.
    long nodes = 0;
    if (TreeNestingHeight(root_, &nodes) > EXPRESSION_MAX_HEIGHT) {
        pos_ = 0;
        Fail("Expression nested too deeply");
        return nullptr;
    }
    if (nodes > EXPRESSION_MAX_NODES) {
        pos_ = 0;
        Fail("Expression too long");
        return nullptr;
    }
    // Detaches the root and clears root_, so that the destructor does not free the tree being
    // handed back.
    root_->parent = nullptr;
    BinaryTree* result = root_;
    root_ = nullptr;
    return result;
}

// The first operand becomes the root. Any later one must hang under an operator or function at the
// end of the right edge. In "2x", for example, x would follow the constant 2, so x is freed and
// the text is refused.
bool TreeBuilder::PlaceOperand(BinaryTree* node, const char* failure)
{
    if (!root_) {
        root_ = node;
        node->parent = nullptr;
        return true;
    }
    if (AppendOperand(root_, node)) return true;
    FreeBinaryTree(node);
    return Fail(failure);
}

// Reads one token per call and advances pos_, except for a unary minus, which only inserts
// brackets so that the next call starts a group at the same position.
bool TreeBuilder::Step()
{
    const char c = s_[pos_];
    if (c == '(') return Group();
    // Group consumes a bracket pair whole, so a close bracket met here ends the build with no
    // message.
    if (c == ')') return false;

    // Operators are tried before functions and operands, so a sign is never part of a number: "-2"
    // is an operator applied to 2.
    for (const OperatorToken& op : kOperators) {
        size_t length = strlen(op.text);
        if (s_.compare(pos_, length, op.text) == 0) return Operator(op.kind, length);
    }

    const char* at = s_.c_str() + pos_;
    size_t rest = s_.size() - pos_;
    for (int code = 0; code < FN_COUNT; ++code) {
        size_t length = strlen(FunctionTable[code].name);
        // length < rest keeps at[length] inside the text.
        if (length < rest && StartsWithNoCase(at, FunctionTable[code].name, length) && at[length] == '(') {
            BinaryTree* node = NewNode(NODE_FUNCTION, nullptr);
            node->index = code;
            node->argumentClass = FunctionTable[code].argumentClass;
            // The function node is placed like an operand. A one-argument function then gets its
            // argument through Group's PlaceOperand as its right child, and the other classes get
            // theirs through Arguments.
            if (!PlaceOperand(node, "Missing operator")) return false;
            pendingFunction_ = node;
            lastKind_ = NODE_FUNCTION;
            pos_ += length;
            return true;
        }
    }

    // A comma is only valid inside a multi-argument function's list, which Arguments splits before
    // any builder sees it.
    if (c == ',') return Fail("Character `,' not valid in this string");

    BinaryTree* node = nullptr;
    size_t length = 0;
    // IsConstant with a null value pointer only tells whether the number overflows. A name that
    // matches nothing, or an undefined global parameter, gives the generic message.
    if (!OperandToken(&node, &length))
        return Fail(IsConstant(s_.c_str() + pos_, nullptr) < 0 ? "Number out of the range of doubles"
                                                               : "Cannot extract a valid token from the string");
    if (!PlaceOperand(node, "Missing operator or function")) return false;
    lastKind_ = static_cast<int>(node->kind);
    pos_ += length;
    return true;
}

// pi, a variable, a numeric global parameter or a number.
bool TreeBuilder::OperandToken(BinaryTree** node, size_t* length)
{
    const char* at = s_.c_str() + pos_;
    // Checked first, so a variable named pi is never found. The same holds for variables over
    // global parameters: the first listed variable whose name matches wins.
    if (NameMatches(at, "pi")) {
        *node = NewConstant(kPi, nullptr);
        *length = 2;
        return true;
    }
    if (names_) {
        for (int i = 0; i < n_; ++i) {
            if (NameMatches(at, names_[i])) {
                *node = NewNode(NODE_VARIABLE, nullptr);
                (*node)->index = i;
                *length = strlen(names_[i]);
                return true;
            }
        }
    }
    // The first global parameter whose name matches, found through the store's name index.
    const int i = FindGlobalParamAt(at, [](char c) -> int { return !IsNameChar(c); });
    if (i >= 0) {
        // A parameter whose name matches but that is not defined fails the token instead of
        // falling through to a number.
        if (!IsGlobalParamDefined(i)) return false;
        int count = 0;
        char** gpNames = GetGlobalParamNames(&count);
        const double* values = GetGlobalParamValues(&count);
        *node = NewConstant(values[i], nullptr);
        *length = strlen(gpNames[i]);
        return true;
    }
    double value = 0.0;
    // IsConstant returns the number of characters it read, 0 for no number and -1 for one out of
    // the range of doubles.
    int n = IsConstant(at, &value);
    if (n <= 0) return false;
    *node = NewConstant(value, nullptr);
    *length = static_cast<size_t>(n);
    return true;
}

// pos_ is at an open bracket. The scan finds its matching close by counting depth.
bool TreeBuilder::Group()
{
    int depth = 0;
    size_t close = pos_;
    for (; close < s_.size(); ++close) {
        if (s_[close] == '(') ++depth;
        if (s_[close] == ')' && --depth == 0) break;
    }
    if (close >= s_.size()) {
        // Printed whatever the quiet level.
        FPrintMessage(stderr, "\n\nString has missing right brackets\n%s\n\n", s_.c_str());
        return false;
    }
    std::string inner = s_.substr(pos_ + 1, close - pos_ - 1);
    BinaryTree* function = pendingFunction_;
    pendingFunction_ = nullptr;
    // Only two-argument functions and max or min go to Arguments. A one-argument function's group
    // is built as an ordinary group below and hangs as the function's right child.
    if (function && function->argumentClass != 1) {
        if (!Arguments(function, inner)) return false;
        lastKind_ = NODE_OPEN;
        pos_ = close + 1;
        return true;
    }
    BinaryTree* sub = Sub(inner);
    if (!sub) return false;
    // Marks the group so that an operator's walk in Operator stops at it. In (a+b)*c the "*"
    // therefore takes the whole group as its left operand.
    sub->grouped = 1;
    if (!PlaceOperand(sub, "Unable to add string")) return false;
    lastKind_ = NODE_VARIABLE;
    pos_ = close + 1;
    return true;
}

bool TreeBuilder::Operator(uint32_t kind, size_t length)
{
    // With nothing built yet, a leading "+" is skipped: "+x" reads as x.
    if (!root_) {
        if (kind == NODE_PLUS) {
            ++pos_;
            if (pos_ >= s_.size()) {
                --pos_;
                return Fail("Cannot add arithmetic operation");
            }
            return true;
        }
        if (kind == NODE_MINUS || kind == NODE_NOT) {
            if (pos_ + 1 >= s_.size()) return Fail("Cannot add arithmetic operation");
            // A leading "-" reads as (-1)*, a leading "!" as 0==.
            BinaryTree* node = NewNode(kind == NODE_MINUS ? NODE_TIMES : NODE_EQ, nullptr);
            node->left = NewConstant(kind == NODE_MINUS ? -1.0 : 0.0, node);
            root_ = node;
            lastKind_ = static_cast<int>(node->kind);
            ++pos_;
            return true;
        }
        return Fail("Cannot add arithmetic operation");
    }
    // Example: in a*-b the brackets make a*(-b), whose inner "-b" is then a leading minus. After a
    // unary minus built as TIMES, a second "-" is again unary, so "--x" becomes -(-x).
    if (kind == NODE_MINUS && !IsOperandKind(lastKind_)) {
        // A "-" after an operator is unary: group it with the run that follows it. After "*" or
        // "/" the run stops at "/" so the minus takes its operand only: a/-b/c is (a/(-b))/c, not
        // the wrong number a/(-(b/c)). After "^" it runs on, so x^-2/3 is x^(-2/3).
        const char* run = (lastKind_ == NODE_TIMES || lastKind_ == NODE_DIVIDE) ? "._^" : "._^/";
        size_t b = pos_ + 1;
        while (b < s_.size() && (IsLetter(s_[b]) || IsDigit(s_[b]) || strchr(run, s_[b]) != nullptr)) ++b;
        s_.insert(b, 1, ')');
        s_.insert(pos_, 1, '(');
        return true;
    }
    if (pos_ + length >= s_.size() || IsOperatorNode(LastOfRightEdge(root_)))
        return Fail("Cannot add arithmetic operation");

    BinaryTree* node = NewNode(kind, nullptr);
    // OR is the loosest operator, so it takes the whole tree as its left operand with no walk.
    if (kind == NODE_OR) {
        node->left = root_;
        root_->parent = node;
        root_ = node;
    } else if (kind == NODE_NOT) {
        // "!" after an operand: what was built before it takes no further part.
        FreeBinaryTree(root_);
        root_ = node;
    } else {
        BinaryTree* b = root_;
        int walked = 0;
        // The walk stops at a grouped node, and at more than EXPRESSION_MAX_HEIGHT steps.
        while (b && !b->grouped && InSkipSet(kind, b->kind)) {
            b = b->right;
            if (++walked > EXPRESSION_MAX_HEIGHT) {
                FreeBinaryTree(node);
                return Fail("Expression nested too deeply");
            }
        }
        if (b && IsOperatorNode(b) && !b->left) {
            FreeBinaryTree(node);
            return Fail("Cannot add arithmetic operation");
        }
        // The new operator takes b's place: b becomes its left operand, and it becomes the right
        // child of b's parent, or the root when b had no parent.
        if (b &&
            (IsOperatorNode(b) || b->kind == NODE_FUNCTION || b->kind == NODE_VARIABLE || b->kind == NODE_CONSTANT)) {
            BinaryTree* parent = b->parent;
            node->left = b;
            node->parent = parent;
            if (parent)
                parent->right = node;
            else
                root_ = node;
            b->parent = node;
        } else {
            FreeBinaryTree(root_);
            root_ = node;
        }
    }
    lastKind_ = static_cast<int>(kind);
    pos_ += length;
    return true;
}

bool TreeBuilder::Arguments(BinaryTree* function, const std::string& text)
{
    // An argument list of at most two characters is refused: "max(a)" has the one-character list
    // "a".
    if (text.size() <= 2) {
        Report(quiet_, "Error in function arguments", text.c_str());
        return false;
    }
    std::vector<std::string> pieces;
    int depth = 0;
    size_t start = 0;
    bool balanced = true;
    for (size_t i = 0; i < text.size() && balanced; ++i) {
        if (text[i] == '(') ++depth;
        // The split stops at the first close bracket with no open partner. Commas count only at
        // depth 0, so the comma in max(atan2(a,b),c) stays inside its piece.
        if (text[i] == ')') balanced = --depth >= 0;
        if (text[i] == ',' && depth == 0) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (!balanced || depth != 0) {
        Report(quiet_, "Cannot find a valid fuction argument in string", text.c_str());
        Report(quiet_, "Unable to process function arguments.", text.c_str());
        return false;
    }
    pieces.push_back(text.substr(start));

    // Every piece is built before the pieces are counted, so that a piece that does not build
    // fails the call with its own report rather than with a count message.
    struct FreeTree {
        void operator()(BinaryTree* tree) const { FreeBinaryTree(tree); }
    };
    std::vector<std::unique_ptr<BinaryTree, FreeTree>> built;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // A trailing empty piece after a top-level comma, as in "max(ab,)", is refused with a
        // message of its own.
        if (i + 1 == pieces.size() && pieces[i].empty() && i > 0) {
            FPrintMessage(stderr, "\nUnable to deal with function arguments.\n");
            return false;
        }
        BinaryTree* piece = Sub(pieces[i]);
        if (!piece) return false;
        built.emplace_back(piece);
    }

    const bool twoArguments = function->argumentClass == 2;
    if (twoArguments && built.size() == 1) {
        FPrintMessage(stderr, "\nUnable to deal with function arguments.\n");
        return false;
    }
    if (twoArguments && built.size() > 2) {
        // Finds where the third piece starts. For "a,b,c,d": 7 - 1 gives 6, then minus 2 for ",d"
        // gives 4, the position of "c".
        size_t at = text.size() - pieces[2].size();
        for (size_t j = 3; j < pieces.size(); ++j) at -= pieces[j].size() + 1;
        Report(quiet_, "Too many arguments for function.", text.c_str() + at);
        return false;
    }
    BinaryTree* current = function;
    for (size_t i = 0; i < built.size(); ++i) {
        // release hands each piece from the unique_ptr guard to the tree. Until then, any early
        // return frees every piece built so far.
        BinaryTree* piece = built[i].release();
        if (twoArguments) {
            piece->parent = function;
            (i == 0 ? function->left : function->right) = piece;
            continue;
        }
        if (i > 0) {
            // max and min become a chain: for max(a,b,c), F1 holds a on the left and F2 on the
            // right, F2 holds b on the left and F3 on the right, and F3 ends with c.
            BinaryTree* next = NewNode(NODE_FUNCTION, current);
            next->index = function->index;
            next->argumentClass = function->argumentClass;
            current->right = next;
            current = next;
        }
        piece->parent = current;
        current->left = piece;
    }
    if (!twoArguments) {
        // The tail of a max or min chain holds its argument as right child.
        current->right = current->left;
        current->left = nullptr;
    }
    return true;
}

}  // namespace

extern "C" {

void PrintSyntaxError(const char* message, const char* text, int position)
{
    FPrintMessage(stderr, "\n\n%s\n%s\n", message ? message : "", text ? text : "");
    // The caret is padded with spaces to the given position; a negative position counts as 0.
    std::string pad(position > 0 ? static_cast<size_t>(position) : 0u, ' ');
    FPrintMessage(stderr, "%s^\n\n", pad.c_str());
}

// Removes blanks from each name in place, so "x 1" becomes "x1". Returns -1 at the first bad name
// and 0 when all pass. Only the illegal-character message depends on quiet.
int CheckVariableNames(int n, char** names, int quiet)
{
    for (int i = 0; i < n; ++i) {
        char* name = names ? names[i] : nullptr;
        if (!name || !*name) {
            FPrintMessage(stderr, "\n\nNull token detected.\n\n");
            return -1;
        }
        char* out = name;
        for (char* p = name; *p; ++p)
            if (*p != ' ') *out++ = *p;
        *out = '\0';
        if (!*name) {
            FPrintMessage(stderr, "\n\nToken contains only blanks.\n\n");
            return -1;
        }
        if (!IsLetter(name[0])) {
            FPrintMessage(stderr, "\n\nToken %s does not start with a letter\n\n", name);
            return -1;
        }
        for (int j = 1; name[j]; ++j) {
            if (!IsNameChar(name[j])) {
                if (!quiet) PrintSyntaxError("Illegal character in token", name, j);
                return -1;
            }
        }
    }
    return 0;
}

// Removes blanks in place, then refuses any character outside letters, digits and the operator and
// bracket set. Returns 0 or -1.
int CheckExpressionString(char* text, int quiet)
{
    if (!text || !*text) {
        FPrintMessage(stderr, "\n\nThere is no string.\n\n");
        return -1;
    }
    char* out = text;
    for (char* p = text; *p; ++p)
        if (*p != ' ') *out++ = *p;
    *out = '\0';
    if (!*text) {
        if (!quiet) PrintSyntaxError("String contains only blank characters", text, 0);
        return -1;
    }
    for (int i = 0; text[i]; ++i) {
        if (!IsLegalChar(text[i])) {
            if (!quiet) PrintSyntaxError("Illegal character in string", text, i);
            return -1;
        }
    }
    return 0;
}

// Fails at the first close bracket that has no open partner, with a caret there. Open brackets
// left over print their message whatever the quiet level.
int CheckBrackets(const char* text, int quiet)
{
    int open = 0;
    for (int i = 0; text[i]; ++i) {
        if (text[i] == '(') ++open;
        if (text[i] == ')' && --open < 0) {
            if (!quiet) PrintSyntaxError("String contains an unmatched right bracket", text, i);
            return -1;
        }
    }
    if (open > 0) {
        FPrintMessage(stderr, "\n\nString has missing right brackets\n%s\n\n", text);
        return -1;
    }
    return 0;
}

// Reads no sign. It needs at least one mantissa digit, so ".5" gives 1 character read's worth plus
// the point (2), and "." gives 0. The exponent letter may be e, E, d or D, with an optional sign
// and at most three digits. So "1.5d-3" reads 6 characters as 1.5e-3, "1e1234" reads only "1e123",
// and "2e" gives 0.
int IsConstant(const char* text, double* value)
{
    size_t i = 0;
    size_t mantissaDigits = 0;
    while (IsDigit(text[i])) ++i, ++mantissaDigits;
    if (text[i] == '.') {
        ++i;
        while (IsDigit(text[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return 0;
    size_t end = i;
    char e = text[i];
    if (e == 'e' || e == 'E' || e == 'd' || e == 'D') {
        size_t j = i + 1;
        if (text[j] == '+' || text[j] == '-') ++j;
        size_t digits = 0;
        while (digits < 3 && IsDigit(text[j + digits])) ++digits;
        if (digits == 0) return 0;
        end = j + digits;
    }
    std::string number(text, end);
    for (char& c : number)
        if (c == 'd' || c == 'D') c = 'e';
    const char* stop = nullptr;
    double read = 0.0;
    if (zyr::ReadNumberText(number.c_str(), &stop, &read) == zyr::NumberText::kOutOfRange) return -1;
    if (value) *value = read;
    return static_cast<int>(end);
}

// Every node starts with index and argument class -1 and with no branch held, so its first
// evaluation chooses a branch as an unlocked node does.
BinaryTree* GetBinaryTreePtr(BinaryTree* parent)
{
    auto* node = static_cast<BinaryTree*>(malloc(sizeof(BinaryTree)));
    if (!node) FatalAllocError("GetBinaryTreePtr");
    node->kind = NODE_UNRECOGNISED;
    node->lastTokenKind = 0;
    node->index = -1;
    node->value = 0.0;
    node->argumentClass = -1;
    node->grouped = 0;
    node->branchState = NO_BRANCH_HELD;
    node->heldValue = 0.0;
    node->left = nullptr;
    node->right = nullptr;
    node->parent = parent;
    return node;
}

// Counts NOT as an operator, unlike the binary-operator test of the evaluator.
int IsOperatorNode(const BinaryTree* node)
{
    if (!node) return 0;
    uint32_t k = node->kind;
    return (k >= NODE_PLUS && k <= NODE_POWER) || (k >= NODE_GT && k <= NODE_NOT);
}

// Returns 0 when the right edge ends in an operand. The caller still owns the node and frees it.
int AppendOperand(BinaryTree* root, BinaryTree* node)
{
    BinaryTree* last = LastOfRightEdge(root);
    if (!last || !(IsOperatorNode(last) || last->kind == NODE_FUNCTION)) return 0;
    last->right = node;
    node->parent = last;
    return 1;
}

BinaryTree* BuildTree(int quiet, const char* text, int n, char* const* names)
{
    // The working copies of the text (the whole, groups, arguments) and the scanner's lists: when
    // memory for them runs out the run stops as for the copy of the text, and the builders free
    // what they had built on the way out.
    try {
        // The builder's destructor frees a partial tree when Build fails or throws.
        TreeBuilder builder(quiet, n, names, 0);
        return builder.Build(text);
    } catch (const std::bad_alloc&) {
        FatalAllocError("BuildTree");
    }
}

}  // extern "C"
