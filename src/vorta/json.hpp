// JSON text from outside the process (service answers, bridge messages,
// manifests, the stored session) read with a bound on nesting. The library's
// parser keeps its own stack, but copying, comparing and writing a value out
// recurse once per level: a text nested tens of thousands deep would end the
// program later, on whatever thread touched it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace velunda::vorta {

// The JSON value of the program, shell and host alike: objects keep their key
// order, which is part of the answers' contract.
using Json = nlohmann::ordered_json;

// Far beyond any answer or message the program exchanges, far below what
// the recursive operations can take on a worker thread's stack.
inline constexpr std::size_t kProfundidadeJson = 128;

enum class FalhaJson { Nenhuma, Invalido, FundoDemais };

namespace detalhe {

// The library's document builder, refusing to open level `limite` + 1.
template <class J>
class SaxLimitado {
 public:
  SaxLimitado(J& raiz, std::size_t limite) : dom_(raiz, false), limite_(limite) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(typename J::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(typename J::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(typename J::number_float_t v, const typename J::string_t& s) { return dom_.number_float(v, s); }
  bool string(typename J::string_t& v) { return dom_.string(v); }
  bool binary(typename J::binary_t& v) { return dom_.binary(v); }
  bool key(typename J::string_t& v) { return dom_.key(v); }
  bool start_object(std::size_t n) { return abrir() && dom_.start_object(n); }
  bool end_object() {
    --profundidade_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return abrir() && dom_.start_array(n); }
  bool end_array() {
    --profundidade_;
    return dom_.end_array();
  }
  template <class Excecao>
  bool parse_error(std::size_t p, const std::string& t, const Excecao& e) {
    return dom_.parse_error(p, t, e);
  }

  bool fundoDemais() const { return fundoDemais_; }
  bool errou() const { return dom_.is_errored(); }

 private:
  bool abrir() {
    if (++profundidade_ <= limite_) return true;
    fundoDemais_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<J> dom_;
  std::size_t limite_;
  std::size_t profundidade_ = 0;
  bool fundoDemais_ = false;
};

}  // namespace detalhe

// The value of `texto`, or a discarded value (`is_discarded()`) when the text
// is not one JSON value or nests arrays and objects deeper than `limite`.
// `falha`, when given, says which.
template <class J = nlohmann::ordered_json>
J lerJson(std::string_view texto, FalhaJson* falha = nullptr, std::size_t limite = kProfundidadeJson) {
  J valor;
  detalhe::SaxLimitado<J> sax(valor, limite);
  const bool ok = J::sax_parse(texto.begin(), texto.end(), &sax) && !sax.errou();
  if (falha) *falha = ok ? FalhaJson::Nenhuma : (sax.fundoDemais() ? FalhaJson::FundoDemais : FalhaJson::Invalido);
  if (!ok) return J(J::value_t::discarded);
  return valor;
}

}  // namespace velunda::vorta
