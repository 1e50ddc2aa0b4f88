#pragma once
// How one back-office product row becomes the terminal's copy: the column
// values, the tax rules with the rate table, the NCM and CEST rules and the
// cases where a copy must not be written. One rule set serves the three
// operations that copy products (new-product import, refresh, stock job).
#include <QHash>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <stdexcept>

enum class TOperacaoProduto {
    Importacao,  // a product the terminal does not know yet
    Atualizacao, // a known product rewritten from its back-office row
    Estoque,     // the stock and product import job
};

struct TProdutoMapeado {
    // The product must not be written: an empty CST or NBM, or a substitution
    // CFOP that does not match. `LimpaDadosFiscais` says whether the fiscal-data
    // flag is cleared (NBM and CFOP) or left as it was (CST).
    bool Parar = false;
    bool LimpaDadosFiscais = false;
    // `ATIVO_PRO` is "S": set before any stop, as the callers report it.
    bool Ativo = true;
    // Terminal PRODUTO column -> value, for every column the operation writes.
    QHash<QString, QVariant> Colunas;
    // The conversion error of a CFOP text that is no whole number: the row
    // cannot be written (Valida throws it), the other values stay usable.
    QString ErroConversao;

    void Valida() const {
        if (!ErroConversao.isEmpty())
            throw std::runtime_error(ErroConversao.toStdString());
    }

    QVariant operator[](const QString& coluna) const { return Colunas.value(coluna); }
};

// A back-office column read case-insensitively; null when the row lacks it.
QVariant CampoVELK(const QSqlRecord& r, const QString& nome);

// Maps the back-office PRODUTO row for `operacao`.
TProdutoMapeado MapeiaProdutoVELK(const QSqlRecord& r, TOperacaoProduto operacao,
                                  bool reformaTributaria);

// ICMS group of an ALIQ text (19 for a text not in the table). The job knows
// the whole table as the other operations do.
int GrupoICMSAliquota(const QString& aliq);
// NCM: the first 8 digits of NBM; CEST: 7 digits or empty.
QString NCMProduto(const QString& nbm);
QString CESTProduto(const QString& cest, TOperacaoProduto operacao);

// A product text is a code with up to 7 characters after trimming, a barcode
// with 8 or more.
bool EhCodigoProduto(const QString& texto);

// A fixed-point value (four decimals) as decimal text for a statement; null
// and unreadable values give "0.0000".
QString ValorFixo(const QVariant& v);
