#include "dominio/jsonlogic.hpp"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace servico::dominio {


namespace {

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
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  return a == b;
}

// JavaScript's abstract equality, for the primitive values JSON carries.
bool frouxo(const json& a, const json& b) {
  if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.is_string() && b.is_string()) return a == b;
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
  if (a.is_string() && b.is_string()) return opTxt(a.get<std::string>(), b.get<std::string>());
  const double x = numeroDe(a), y = numeroDe(b);
  if (std::isnan(x) || std::isnan(y)) return false;
  return opNum(x, y);
}

json numeroJson(double d) {
  if (std::floor(d) == d && std::fabs(d) < 9e15) return json(static_cast<std::int64_t>(d));
  return json(d);
}

const std::map<std::string, int>& operadores() {
  static const std::map<std::string, int> ops = {
      {"var", 0}, {"missing", 0}, {"==", 0}, {"===", 0}, {"!=", 0}, {"!==", 0}, {"in", 0},
      {">", 0}, {">=", 0}, {"<", 0}, {"<=", 0}, {"!", 0}, {"!!", 0}, {"and", 0}, {"or", 0},
      {"if", 0}, {"?:", 0}, {"+", 0}, {"-", 0}, {"*", 0}, {"/", 0}, {"%", 0}, {"min", 0},
      {"max", 0}, {"cat", 0}};
  return ops;
}

json argumentos(const json& v) { return v.is_array() ? v : json::array({v}); }

}  // namespace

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

json lerVariavel(const json& dados, const std::string& caminho) {
  if (caminho.empty()) return dados;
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
  return *atual;
}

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

json avaliarJsonLogic(const json& r, const json& dados) {
  if (r.is_array()) {
    json out = json::array();
    for (const auto& x : r) out.push_back(avaliarJsonLogic(x, dados));
    return out;
  }
  if (!r.is_object()) return r;
  if (r.empty()) return r;
  if (r.size() != 1) throw ErroJsonLogic("Cada operação da condição precisa ter exatamente uma chave.");
  const std::string op = r.begin().key();
  const json bruto = argumentos(r.begin().value());

  // Lazy operators first.
  if (op == "and") {
    json v = true;
    for (const auto& a : bruto) {
      v = avaliarJsonLogic(a, dados);
      if (!verdadeiro(v)) return v;
    }
    return v;
  }
  if (op == "or") {
    json v = false;
    for (const auto& a : bruto) {
      v = avaliarJsonLogic(a, dados);
      if (verdadeiro(v)) return v;
    }
    return v;
  }
  if (op == "if" || op == "?:") {
    size_t i = 0;
    for (; i + 1 < bruto.size(); i += 2)
      if (verdadeiro(avaliarJsonLogic(bruto[i], dados))) return avaliarJsonLogic(bruto[i + 1], dados);
    return i < bruto.size() ? avaliarJsonLogic(bruto[i], dados) : json(nullptr);
  }

  json a = json::array();
  for (const auto& x : bruto) a.push_back(avaliarJsonLogic(x, dados));
  auto arg = [&](size_t i) -> json { return i < a.size() ? a[i] : json(nullptr); };

  if (op == "var") {
    const json nome = arg(0);
    json v = lerVariavel(dados, nome.is_null() ? "" : textoDe(nome));
    if (v.is_null() && a.size() > 1) return a[1];
    return v;
  }
  if (op == "missing") {
    json falta = json::array();
    const json lista = (a.size() == 1 && a[0].is_array()) ? a[0] : a;
    for (const auto& k : lista) {
      const json v = lerVariavel(dados, textoDe(k));
      if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) falta.push_back(k);
    }
    return falta;
  }
  if (op == "==") return frouxo(arg(0), arg(1));
  if (op == "!=") return !frouxo(arg(0), arg(1));
  if (op == "===") return estrito(arg(0), arg(1));
  if (op == "!==") return !estrito(arg(0), arg(1));
  if (op == "!") return !verdadeiro(arg(0));
  if (op == "!!") return verdadeiro(arg(0));
  if (op == "in") {
    const json x = arg(0), y = arg(1);
    if (y.is_string()) return y.get_ref<const std::string&>().find(textoDe(x)) != std::string::npos;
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
    if (a.size() == 3) return comparar(a[0], a[1], n, t) && comparar(a[1], a[2], n, t);
    return comparar(arg(0), arg(1), n, t);
  }
  if (op == ">") return comparar(arg(1), arg(0), menor, tMenor);
  if (op == ">=") return comparar(arg(1), arg(0), menorIgual, tMenorIgual);
  if (op == "+") {
    double s = 0;
    for (const auto& x : a) s += numeroDe(x);
    return numeroJson(s);
  }
  if (op == "*") {
    double s = 1;
    for (const auto& x : a) s *= numeroDe(x);
    return numeroJson(s);
  }
  if (op == "-") return a.size() == 1 ? numeroJson(-numeroDe(a[0])) : numeroJson(numeroDe(arg(0)) - numeroDe(arg(1)));
  if (op == "/") return json(numeroDe(arg(0)) / numeroDe(arg(1)));
  if (op == "%") return json(std::fmod(numeroDe(arg(0)), numeroDe(arg(1))));
  if (op == "min" || op == "max") {
    if (a.empty()) return nullptr;
    double m = numeroDe(a[0]);
    for (const auto& x : a) m = op == "min" ? std::fmin(m, numeroDe(x)) : std::fmax(m, numeroDe(x));
    return numeroJson(m);
  }
  if (op == "cat") {
    std::string s;
    for (const auto& x : a) s += textoDe(x);
    return s;
  }
  throw ErroJsonLogic("Operador desconhecido na condição: " + op + ".");
}

}  // namespace servico::dominio
