// The host error record and the result type every command returns.
#pragma once

#include "vorta/json.hpp"

#include <string>
#include <utility>
#include <variant>

namespace velunda {

using vorta::Json;

// Crosses the bridge as {status, code, message}, in that order.
struct Erro {
  int status = 0;
  std::string code;
  std::string message;

  Json json() const {
    Json j = Json::object();
    j["status"] = status;
    j["code"] = code;
    j["message"] = message;
    return j;
  }
  bool operator==(const Erro&) const = default;
};

template <class T>
class Resultado {
 public:
  Resultado(T valor) : v_(std::move(valor)) {}
  Resultado(Erro erro) : v_(std::move(erro)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& valor() { return std::get<0>(v_); }
  const T& valor() const { return std::get<0>(v_); }
  const Erro& erro() const { return std::get<1>(v_); }

 private:
  std::variant<T, Erro> v_;
};

}  // namespace velunda
