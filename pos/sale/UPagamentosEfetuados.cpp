/*
 * Rows stay in a vector in append order, and the active index only decides how Linhas sorts the
 * copy it returns. Localiza points into that vector, so the row can be edited in place, but the
 * pointer must not be kept past the next Append or Inicia.
 */
#include "UPagamentosEfetuados.h"

#include <algorithm>

namespace {
constexpr int TamanhoIndice = 100;
constexpr int TamanhoDescricao = 100;
constexpr int TamanhoSaiuECF = 1;
} // namespace

void TPagamentosEfetuados::Inicia() {
    m_linhas.clear();
    m_proximoID = 1;
    m_indice = TIndice::PagamentosEfetuadosIndex44;
}

int TPagamentosEfetuados::Append(TPagamentoEfetuado linha) {
    linha.ID = m_proximoID++;
    // Cut before storing, so a later Localiza with a key over 100 characters finds nothing.
    linha.INDICE.truncate(TamanhoIndice);
    linha.DESCRICAO.truncate(TamanhoDescricao);
    linha.SAIUECF.truncate(TamanhoSaiuECF);
    m_linhas.push_back(std::move(linha));
    return m_linhas.back().ID;
}

TPagamentoEfetuado* TPagamentosEfetuados::Localiza(const QString& indice) {
    for (TPagamentoEfetuado& l : m_linhas)
        if (l.INDICE == indice)
            return &l;
    return nullptr;
}

std::vector<TPagamentoEfetuado> TPagamentosEfetuados::Linhas() const {
    std::vector<TPagamentoEfetuado> linhas = m_linhas;
    if (m_indice == TIndice::PagamentosEfetuadosIndex44)
        std::stable_sort(linhas.begin(), linhas.end(), [](const auto& a, const auto& b) {
            // Compared by character code, case-sensitive: "b" comes before "a", and "a" before
            // "B".
            return QString::compare(a.DESCRICAO, b.DESCRICAO) > 0;
        });
    else
        std::stable_sort(linhas.begin(), linhas.end(), [](const auto& a, const auto& b) {
            return QString::compare(a.INDICE, b.INDICE) < 0;
        });
    return linhas;
}
