// Small pt-BR text helpers shared by the request domain.
#pragma once

#include <cstdint>
#include <string>

namespace servico::dominio {

// pt-BR number with at most `casas` decimals, comma as decimal sign, no
// trailing zeros: 1.5 -> "1,5", 16 -> "16", 2.25 (1 place) -> "2,3".
std::string numeroPtBr(double v, int casas = 1);
// Business minutes as the pages read them: "45 min úteis", "1,5 h úteis".
std::string duracaoUtil(std::int64_t minutos);
// Age of something from its elapsed seconds: "agora", "há 5 min", "há 2 h",
// "há 1 dia", "há 3 dias".
std::string idadeTexto(std::int64_t segundos);
// First word of a name, trimmed.
std::string primeiroNome(const std::string& nome);
// Local date "DD/MM" of a day count.
std::string dataCurta(std::int64_t dias);
// Lower-case, accents stripped (Latin-1 range of UTF-8), for matching.
std::string semAcentos(const std::string& texto);

}  // namespace servico::dominio
