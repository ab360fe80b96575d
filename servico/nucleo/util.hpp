// Small helpers shared by the whole service: randomness, hashing, time and text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace servico {

// Cryptographically random bytes as lower-case hex / base64url (no padding).
std::string aleatorio_hex(size_t bytes);
std::string aleatorio_b64url(size_t bytes);
// Uniform integer in [0, limite) from the CSPRNG.
uint32_t aleatorio_ate(uint32_t limite);

std::string sha256_hex(std::string_view dados);
// Constant-time comparison of two equal-length secrets' digests.
bool iguais_tempo_constante(std::string_view a, std::string_view b);

// Seconds since the epoch, UTC.
int64_t agora_seg();
// Development only (POST /api/dev/relogio): how far the requests' clock runs
// ahead of the system's, so tests can let business hours pass.
int64_t relogio_dev();
void avancar_relogio_dev(int64_t seg);
void zerar_relogio_dev();
// "YYYY-MM-DDTHH:MM:SSZ"
std::string iso_utc(int64_t seg);

// Lower case without accents, for matching typed text (Latin letters only).
std::string dobrar(std::string_view texto);
std::string aparar(std::string_view texto);
std::string minusculas_ascii(std::string_view texto);

// True when arrays and objects in the JSON text nest deeper than `limite`
// (brackets inside strings do not count). Checked before parsing: the library
// parses any depth, but copying or writing the value back out recurses.
bool json_fundo_demais(std::string_view texto, int limite);

// "m***a@velunda.dev": enough to recognise one's own address, not to read it.
std::string mascarar_email(std::string_view email);

}  // namespace servico
