/*
 * Evaluates JsonLogic-style rules against a JSON data object, converting values the way JavaScript
 * does. validarJsonLogic checks the structure and the operator names. conferirCustoJsonLogic
 * estimates, before any run, the bytes and operations a rule could need if every variable were a
 * given size. avaliarJsonLogic runs the rule with an Avaliador whose budget is spent as it goes
 * and throws ErroOrcamentoJsonLogic once it runs out. Values read from the rule or the data are
 * borrowed; values the evaluation builds are owned, and copying a borrowed value costs bytes.
 */
#include "dominio/jsonlogic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace servico::dominio {

namespace {

// JavaScript's string conversion. Arrays are joined with commas, objects become "[object Object]",
// and integral doubles below 1e15 print without a fraction, so 3.0 gives "3".
std::string textoDe(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "null";
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::floor(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<std::int64_t>(d));
    json j = d;
    return j.dump();
  }
  if (v.is_array()) {
    std::string r;
    for (size_t i = 0; i < v.size(); ++i) r += (i ? "," : "") + textoDe(v[i]);
    return r;
  }
  return "[object Object]";
}

// JavaScript's number conversion. Strings are trimmed first: whitespace-only gives 0 and "12abc"
// gives NaN because strtod stops before the end. An empty array gives 0, a one-element array
// converts that element, and anything else gives NaN.
double numeroDe(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_null()) return 0;
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    const auto a = s.find_first_not_of(" \t\n\r");
    if (a == std::string::npos) return 0;
    s = s.substr(a, s.find_last_not_of(" \t\n\r") - a + 1);
    char* fim = nullptr;
    const double d = std::strtod(s.c_str(), &fim);
    return (fim && *fim == '\0') ? d : NAN;
  }
  if (v.is_array()) {
    if (v.empty()) return 0;
    if (v.size() == 1) return numeroDe(v[0]);
  }
  return NAN;
}

bool estrito(const json& a, const json& b) {
  // Numbers compare as doubles, so 1 and 1.0 are strictly equal.
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  return a == b;
}

// JavaScript's abstract equality, for the primitive values JSON carries.
bool frouxo(const json& a, const json& b) {
  if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.is_string() && b.is_string()) return a == b;
  // A structure against a primitive is compared through its text, so [1,2] == "1,2" holds.
  if (a.is_structured() || b.is_structured()) {
    if (a.is_structured() && b.is_structured()) return false;  // identity never holds across copies
    const json& o = a.is_structured() ? a : b;
    const json& p = a.is_structured() ? b : a;
    return frouxo(json(textoDe(o)), p);
  }
  return numeroDe(a) == numeroDe(b);
}

bool comparar(const json& a, const json& b, const std::function<bool(double, double)>& opNum,
              const std::function<bool(const std::string&, const std::string&)>& opTxt) {
  // Two strings compare lexicographically. Anything else is converted to numbers, and any NaN
  // makes every comparison false.
  if (a.is_string() && b.is_string()) return opTxt(a.get<std::string>(), b.get<std::string>());
  const double x = numeroDe(a), y = numeroDe(b);
  if (std::isnan(x) || std::isnan(y)) return false;
  return opNum(x, y);
}

json numeroJson(double d) {
  // An integral result below 9e15 becomes a JSON integer, so 2 + 3 gives 5 rather than 5.0.
  if (std::floor(d) == d && std::fabs(d) < 9e15) return json(static_cast<std::int64_t>(d));
  return json(d);
}

// The set of operator names that validarJsonLogic accepts.
const std::map<std::string, int>& operadores() {
  static const std::map<std::string, int> ops = {
      {"var", 0}, {"missing", 0}, {"==", 0}, {"===", 0}, {"!=", 0},  {"!==", 0}, {"in", 0}, {">", 0},  {">=", 0},
      {"<", 0},   {"<=", 0},      {"!", 0},  {"!!", 0},  {"and", 0}, {"or", 0},  {"if", 0}, {"?:", 0}, {"+", 0},
      {"-", 0},   {"*", 0},       {"/", 0},  {"%", 0},   {"min", 0}, {"max", 0}, {"cat", 0}};
  return ops;
}

// The operands of an operation: its array, or the one value given bare.
struct Operandos {
  const json* lista = nullptr;
  const json* unico = nullptr;
  // A bare operand counts as one operand, so {"var":"a"} and {"var":["a"]} read the same.
  explicit Operandos(const json& v) { (v.is_array() ? lista : unico) = &v; }
  size_t size() const { return lista ? lista->size() : 1; }
  const json& operator[](size_t i) const { return lista ? (*lista)[i] : *unico; }
};

// Follows a dotted path. An empty path returns the whole data. On arrays each segment must be a
// non-negative decimal index within bounds, as in "itens.0.nome"; any miss returns nullptr.
const json* buscarVariavel(const json& dados, const std::string& caminho) {
  if (caminho.empty()) return &dados;
  const json* atual = &dados;
  size_t i = 0;
  while (i <= caminho.size()) {
    const auto j = caminho.find('.', i);
    const std::string parte = caminho.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (atual->is_object()) {
      auto it = atual->find(parte);
      if (it == atual->end()) return nullptr;
      atual = &*it;
    } else if (atual->is_array()) {
      char* fim = nullptr;
      const long idx = std::strtol(parte.c_str(), &fim, 10);
      if (parte.empty() || *fim != '\0' || idx < 0 || static_cast<size_t>(idx) >= atual->size()) return nullptr;
      atual = &(*atual)[static_cast<size_t>(idx)];
    } else {
      return nullptr;
    }
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return atual;
}

// Bytes a value holds, roughly as its text.
size_t tamanho(const json& v) {
  // Strings count their length. Any other value counts 8 plus its children, and objects also count
  // their key lengths. ["ab","c"] gives 8 + 2 + 1 = 11.
  if (v.is_string()) return v.get_ref<const std::string&>().size();
  size_t n = 8;
  if (v.is_array())
    for (const auto& x : v) n += tamanho(x);
  else if (v.is_object())
    for (auto it = v.begin(); it != v.end(); ++it) n += it.key().size() + tamanho(it.value());
  return n;
}

const std::string kPassouOrcamento =
    "A condição monta valores grandes demais para avaliar a cada pedido. Simplifique a condição.";

// A value met during the evaluation: a reference into the rule or the data
// when it was only read, owned when the evaluation made it.
class Valor {
 public:
  // A borrowed reference must outlive the Valor; it points into the rule, the data or the
  // Avaliador's constants.
  static Valor de(const json& v) {
    Valor x;
    x.ref_ = &v;
    return x;
  }
  static Valor feito(json v) {
    Valor x;
    x.proprio_ = std::move(v);
    return x;
  }
  const json& operator*() const { return ref_ ? *ref_ : proprio_; }
  const json* operator->() const { return &**this; }
  bool emprestado() const { return ref_ != nullptr; }
  // Copies a borrowed value and moves an owned one.
  json levar() && { return ref_ ? *ref_ : std::move(proprio_); }

 private:
  json proprio_;
  const json* ref_ = nullptr;
};

class Avaliador {
 public:
  // Both budgets belong to this one evaluation and only ever decrease.
  Avaliador(const json& dados, const OrcamentoJsonLogic& o) : dados_(dados), bytes_(o.bytes), operacoes_(o.operacoes) {}

  void gastar(size_t bytes) {
    if (bytes > bytes_) throw ErroOrcamentoJsonLogic(kPassouOrcamento);
    bytes_ -= bytes;
  }

  Valor avaliar(const json& r) {
    // Every node visited costs one operation, literals included.
    if (operacoes_ == 0) throw ErroOrcamentoJsonLogic(kPassouOrcamento);
    --operacoes_;
    if (r.is_array()) {
      json out = json::array();
      for (const auto& x : r) {
        Valor v = avaliar(x);
        // Only borrowed elements are charged, because they are copied into the new array; owned
        // ones are moved.
        if (v.emprestado()) gastar(tamanho(*v));
        out.push_back(std::move(v).levar());
      }
      return Valor::feito(std::move(out));
    }
    if (!r.is_object() || r.empty()) return Valor::de(r);
    if (r.size() != 1) throw ErroJsonLogic("Cada operação da condição precisa ter exatamente uma chave.");
    const std::string& op = r.begin().key();
    const Operandos bruto(r.begin().value());

    // Lazy operators first.
    if (op == "and" || op == "or") {
      const bool e = op == "and";
      // Returns the first operand whose truthiness differs from the operator's identity, otherwise
      // the last operand. With no operands the result is true for `and` and false for `or`. For
      // example, {"or":[0,"",5]} gives 5.
      Valor v = Valor::de(e ? verdade_ : falso_);
      for (size_t i = 0; i < bruto.size(); ++i) {
        v = avaliar(bruto[i]);
        if (verdadeiro(*v) != e) return v;
      }
      return v;
    }
    if (op == "if" || op == "?:") {
      size_t i = 0;
      // Operands form pairs of condition and value, and an odd trailing operand is the else.
      // [c1,v1,c2,v2,v3] returns v3 when neither condition holds; with no else the result is null.
      for (; i + 1 < bruto.size(); i += 2)
        if (verdadeiro(*avaliar(bruto[i]))) return avaliar(bruto[i + 1]);
      return i < bruto.size() ? avaliar(bruto[i]) : Valor::de(nulo_);
    }

    std::vector<Valor> a;
    a.reserve(bruto.size());
    for (size_t i = 0; i < bruto.size(); ++i) a.push_back(avaliar(bruto[i]));
    auto arg = [&](size_t i) -> const json& { return i < a.size() ? *a[i] : nulo_; };

    if (op == "var") {
      const json& nome = arg(0);
      const json* v = buscarVariavel(dados_, nome.is_null() ? "" : textoDe(nome));
      // The second argument is the default when the variable is absent or null. A null name reads
      // the whole data, and a numeric name is converted to text first.
      if ((!v || v->is_null()) && a.size() > 1) return std::move(a[1]);
      return v ? Valor::de(*v) : Valor::de(nulo_);
    }
    if (op == "missing") {
      json falta = json::array();
      const json* lista = nullptr;
      json avulsos = json::array();
      // Takes either one array argument or the arguments themselves as the keys. A key counts as
      // missing when it is absent, null or an empty string.
      if (a.size() == 1 && a[0]->is_array()) {
        lista = &*a[0];
      } else {
        for (const auto& x : a) avulsos.push_back(*x);
        lista = &avulsos;
      }
      for (const auto& k : *lista) {
        const json* v = buscarVariavel(dados_, textoDe(k));
        if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) {
          gastar(tamanho(k));
          falta.push_back(k);
        }
      }
      return Valor::feito(std::move(falta));
    }
    if (op == "cat") {
      std::string s;
      // Non-strings are converted with textoDe, and every piece appended is charged to the byte
      // budget.
      for (const auto& x : a) {
        if (x->is_string()) {
          gastar(x->get_ref<const std::string&>().size());
          s += x->get_ref<const std::string&>();
        } else {
          const std::string t = textoDe(*x);
          gastar(t.size());
          s += t;
        }
      }
      return Valor::feito(std::move(s));
    }
    return Valor::feito(calcular(op, a, arg));
  }

 private:
  template <typename Arg>
  json calcular(const std::string& op, const std::vector<Valor>& a, const Arg& arg) {
    if (op == "==") return frouxo(arg(0), arg(1));
    if (op == "!=") return !frouxo(arg(0), arg(1));
    if (op == "===") return estrito(arg(0), arg(1));
    if (op == "!==") return !estrito(arg(0), arg(1));
    if (op == "!") return !verdadeiro(arg(0));
    if (op == "!!") return verdadeiro(arg(0));
    // A string right operand tests for a substring, an array tests for strict membership, and
    // anything else gives false.
    if (op == "in") {
      const json &x = arg(0), &y = arg(1);
      if (y.is_string()) {
        const auto& ys = y.get_ref<const std::string&>();
        return x.is_string() ? ys.find(x.get_ref<const std::string&>()) != std::string::npos
                             : ys.find(textoDe(x)) != std::string::npos;
      }
      if (y.is_array()) {
        for (const auto& e : y)
          if (estrito(e, x)) return true;
      }
      return false;
    }
    auto menor = [](double p, double q) { return p < q; };
    auto menorIgual = [](double p, double q) { return p <= q; };
    auto tMenor = [](const std::string& p, const std::string& q) { return p < q; };
    auto tMenorIgual = [](const std::string& p, const std::string& q) { return p <= q; };
    if (op == "<" || op == "<=") {
      auto n = op == "<" ? std::function<bool(double, double)>(menor) : menorIgual;
      auto t = op == "<" ? std::function<bool(const std::string&, const std::string&)>(tMenor) : tMenorIgual;
      // With three operands this is a range test, so {"<":[1,x,10]} holds only when 1 < x and x <
      // 10.
      if (a.size() == 3) return comparar(*a[0], *a[1], n, t) && comparar(*a[1], *a[2], n, t);
      return comparar(arg(0), arg(1), n, t);
    }
    // > and >= reuse the less-than operations with the operands swapped.
    if (op == ">") return comparar(arg(1), arg(0), menor, tMenor);
    if (op == ">=") return comparar(arg(1), arg(0), menorIgual, tMenorIgual);
    if (op == "+") {
      double s = 0;
      for (const auto& x : a) s += numeroDe(*x);
      return numeroJson(s);
    }
    if (op == "*") {
      double s = 1;
      for (const auto& x : a) s *= numeroDe(*x);
      return numeroJson(s);
    }
    // With one operand, - is negation.
    if (op == "-")
      return a.size() == 1 ? numeroJson(-numeroDe(*a[0])) : numeroJson(numeroDe(arg(0)) - numeroDe(arg(1)));
    // Division and remainder always return doubles and follow IEEE rules on zero divisors.
    if (op == "/") return json(numeroDe(arg(0)) / numeroDe(arg(1)));
    if (op == "%") return json(std::fmod(numeroDe(arg(0)), numeroDe(arg(1))));
    if (op == "min" || op == "max") {
      // With no operands the result is null. fmin and fmax skip a NaN operand when the other value
      // is a number.
      if (a.empty()) return nullptr;
      double m = numeroDe(*a[0]);
      for (const auto& x : a) m = op == "min" ? std::fmin(m, numeroDe(*x)) : std::fmax(m, numeroDe(*x));
      return numeroJson(m);
    }
    throw ErroJsonLogic("Operador desconhecido na condição: " + op + ".");
  }

  const json& dados_;
  size_t bytes_, operacoes_;
  // These constants are owned so that borrowed Valors can point at them.
  const json verdade_ = true, falso_ = false, nulo_ = nullptr;
};

// The most a node's value may hold with every variable at `maior` bytes; what
// the evaluation would build and the operations it would take add up in `gasto`.
struct Gasto {
  size_t bytes = 0, operacoes = 0;
};
// Each node counts one operation. Arrays add 8 plus their children's sizes to the bytes. var
// returns `maior` or the default's size, the lazy operators return their largest branch, cat and
// missing add the sum of their operands, and every other operator yields 8.
size_t custo(const json& r, size_t maior, Gasto& g) {
  ++g.operacoes;
  if (r.is_array()) {
    size_t n = 8;
    for (const auto& x : r) n += custo(x, maior, g);
    g.bytes += n;
    return n;
  }
  if (!r.is_object() || r.size() != 1) return tamanho(r);
  const std::string& op = r.begin().key();
  const Operandos args(r.begin().value());
  std::vector<size_t> t;
  for (size_t i = 0; i < args.size(); ++i) t.push_back(custo(args[i], maior, g));
  size_t soma = 0, maximo = 0;
  for (auto x : t) soma += x, maximo = std::max(maximo, x);
  if (op == "var") return std::max(maior, t.size() > 1 ? t[1] : 0);
  if (op == "and" || op == "or" || op == "if" || op == "?:") return maximo;
  if (op == "cat" || op == "missing") {
    g.bytes += soma;
    return soma;
  }
  return 8;
}

}  // namespace

// JavaScript truthiness: null, false, 0, NaN, an empty string and an empty array are false, and
// objects are true.
bool verdadeiro(const json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) {
    const double d = v.get<double>();
    return d != 0 && !std::isnan(d);
  }
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  if (v.is_array()) return !v.empty();
  return true;
}

// Returns a copy of the value found, or null.
json lerVariavel(const json& dados, const std::string& caminho) {
  const json* v = buscarVariavel(dados, caminho);
  return v ? *v : json(nullptr);
}

// Any object must have exactly one key that names a known operator. Non-object leaves pass, and
// arrays and operands are checked recursively.
void validarJsonLogic(const json& r) {
  if (r.is_array()) {
    for (const auto& x : r) validarJsonLogic(x);
    return;
  }
  if (!r.is_object()) return;
  if (r.size() != 1) throw ErroJsonLogic("Cada operação da condição precisa ter exatamente uma chave.");
  const std::string op = r.begin().key();
  if (!operadores().count(op)) throw ErroJsonLogic("Operador desconhecido na condição: " + op + ".");
  validarJsonLogic(r.begin().value());
}

json avaliarJsonLogic(const json& r, const json& dados, const OrcamentoJsonLogic& orcamento) {
  Avaliador av(dados, orcamento);
  // The result is copied out when it was borrowed from the rule or the data.
  return av.avaliar(r).levar();
}

// Rejects a rule before it runs if, with every variable at maiorValor bytes, it could exceed
// either budget.
void conferirCustoJsonLogic(const json& regra, size_t maiorValor, const OrcamentoJsonLogic& orcamento) {
  Gasto g;
  custo(regra, maiorValor, g);
  if (g.bytes > orcamento.bytes || g.operacoes > orcamento.operacoes) throw ErroOrcamentoJsonLogic(kPassouOrcamento);
}

}  // namespace servico::dominio
