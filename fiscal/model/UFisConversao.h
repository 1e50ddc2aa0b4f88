#pragma once
// Conversion between the coded fields of the fiscal documents and their texts.
//
// Two kinds of code data exist side by side, and a type may use both (one when
// writing, another when reading):
// - a fixed table: one code per identifier, in ordinal order. Writing indexes
//   the table; reading takes the first entry equal to the text, letter case
//   significant; the strict form raises EFisException when nothing is equal.
// - a paired list: (code, value) pairs. Writing takes the code of the LAST pair
//   holding the value (empty when none); reading takes the value of the LAST pair
//   whose code equals the text ignoring letter case, and when none does gives
//   the first pair's value with the found flag false.
#include "UFisException.h"

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velk {

// Stored in the one-byte field of the types that may be left out
// (TpcnDeterminacaoBaseIcmsST, TpcnMotivoDesoneracaoICMS, TpcnBandeiraCartao);
// their lists pair it with the empty code.
inline constexpr std::uint8_t ValorNaoInformado = 255;

struct TParCodigo {
    QStringView codigo;
    int valor;
};

// --- fixed tables ----------------------------------------------------------

// Empty text for an ordinal outside the table.
QString CodigoDaTabela(std::span<const QStringView> tabela, int ordinal);
// First exact match; `ordinal` is left alone when nothing matches.
bool ProcuraNaTabela(std::span<const QStringView> tabela, const QString& codigo, int& ordinal);
// "Valor string inválido para <tipo>: <codigo>"
QString MensagemValorInvalido(QStringView tipo, const QString& codigo);

template <typename T>
QString EnumeradoParaCodigoTabela(T valor, std::span<const QStringView> tabela) {
    return CodigoDaTabela(tabela, static_cast<int>(valor));
}

template <typename T>
bool CodigoTabelaParaEnumerado(const QString& codigo, T& valor,
                               std::span<const QStringView> tabela) {
    int ordinal = 0;
    if (!ProcuraNaTabela(tabela, codigo, ordinal))
        return false;
    valor = static_cast<T>(ordinal);
    return true;
}

template <typename T>
T CodigoTabelaParaEnumeradoEstrito(const QString& codigo, std::span<const QStringView> tabela,
                                   QStringView tipo) {
    T valor{};
    if (!CodigoTabelaParaEnumerado(codigo, valor, tabela))
        throw EFisException(MensagemValorInvalido(tipo, codigo));
    return valor;
}

// --- paired lists ----------------------------------------------------------

QString EnumeradoParaCodigo(int valor, std::span<const TParCodigo> pares);
int CodigoParaEnumerado(bool& ok, const QString& codigo, std::span<const TParCodigo> pares);

template <typename T> QString EnumeradoParaCodigoLista(T valor, std::span<const TParCodigo> pares) {
    return EnumeradoParaCodigo(static_cast<int>(valor), pares);
}

template <typename T>
T CodigoListaParaEnumerado(bool& ok, const QString& codigo, std::span<const TParCodigo> pares) {
    return static_cast<T>(CodigoParaEnumerado(ok, codigo, pares));
}

// The list of a type whose pairs repeat its fixed table in ordinal order.
template <std::size_t N>
constexpr std::array<TParCodigo, N> ParesEmOrdem(const std::array<QStringView, N>& tabela) {
    std::array<TParCodigo, N> pares{};
    for (std::size_t i = 0; i < N; ++i)
        pares[i] = {tabela[i], static_cast<int>(i)};
    return pares;
}

// The same, closed by the pair (empty code, ValorNaoInformado).
template <std::size_t N>
constexpr std::array<TParCodigo, N + 1>
ParesEmOrdemComNaoInformado(const std::array<QStringView, N>& tabela) {
    std::array<TParCodigo, N + 1> pares{};
    for (std::size_t i = 0; i < N; ++i)
        pares[i] = {tabela[i], static_cast<int>(i)};
    pares[N] = {QStringView(), ValorNaoInformado};
    return pares;
}

} // namespace velk
