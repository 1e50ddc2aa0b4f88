#pragma once
// The payment book of the open sale: an in-memory table that the closing
// window fills through the fiscal command layer and the NFC-e issue reads.
#include "UCurrency.h"

#include <QString>
#include <vector>

struct TPagamentoEfetuado {
    int ID = 0; // given by the book, counting from 1
    int COO = 0;
    int CCF = 0;
    velk::Currency VALOR;
    QString INDICE;    // the payment form's index on the terminal (100 characters)
    QString DESCRICAO; // 100 characters
    // "N": registered by the closing window (counts in TotalPagoVenda);
    // "S": registered by the card-payment events.
    QString SAIUECF;
    int CODFORMA = 0;
};

class TPagamentosEfetuados {
public:
    // The two orderings of the book; Index44 is the active one after Inicia.
    enum class TIndice {
        PagamentosEfetuadosIndex44, // DESCRICAO descending
        PagamentosEfetuadosIndex3,  // INDICE
    };

    // Empties the book and restarts the ID count (the sale screen's IniciaPagamentos).
    void Inicia();

    // Appends a row (texts cut to their field sizes); gives its ID.
    int Append(TPagamentoEfetuado linha);
    // The row whose INDICE equals `indice` exactly; null when none.
    TPagamentoEfetuado* Localiza(const QString& indice);

    void DefineIndice(TIndice indice) { m_indice = indice; }
    TIndice IndiceAtivo() const { return m_indice; }
    // The rows in the order of the active index (equal keys in ID order).
    std::vector<TPagamentoEfetuado> Linhas() const;

    int Count() const { return static_cast<int>(m_linhas.size()); }
    bool IsEmpty() const { return m_linhas.empty(); }

private:
    std::vector<TPagamentoEfetuado> m_linhas; // in ID order
    int m_proximoID = 1;
    TIndice m_indice = TIndice::PagamentosEfetuadosIndex44;
};

// The open sale's payment book.
inline TPagamentosEfetuados PagamentosEfetuados;
