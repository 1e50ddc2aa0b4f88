#pragma once
// The world of a closing test: the sale world (demo terminal and back office,
// the main data module) plus the back-office data module with every
// connection pointed at the demo back office and the link up. It brings its
// own sale world, or sits on one that another world (the issue's) holds.
#include "MundoVenda.h"
#include "UDMVELK.h"

#include <QDialog>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace teste {

class MundoFechamento {
public:
    MundoFechamento();
    explicit MundoFechamento(MundoVenda& venda);
    ~MundoFechamento();

    MundoVenda& venda() { return m_venda; }
    TDMVELK& velk() { return *m_velk; }
    void sql(const QString& comandos) { m_venda.sql(comandos); }
    // Trimmed text of the first value of a query (empty when no row or null).
    QString terminal(const QString& consulta);
    QString retaguarda(const QString& consulta);
    // Every row of a back-office query, values trimmed and joined by "|".
    QStringList linhasRetaguarda(const QString& consulta);
    void sqlRetaguarda(const QString& comandos);

    // An issued sale `cod` dated 14/03/2025 with NFC-e number `num` and the
    // given item rows (from Item()).
    static QString Venda(int cod, int num, const QString& itens);
    static QString Item(int cod, int pro, int ordem, const QString& quant,
                        const QString& nserie = QString(), int loja = 0);

private:
    void Conecta();

    std::unique_ptr<MundoVenda> m_propria; // when the world brings its own
    MundoVenda& m_venda;
    std::unique_ptr<TDMVELK> m_velk; // closed before the databases are dropped
    QString m_conexaoRetaguarda;
};

// Answer for the modal script: keeps the text of a message window (the
// program's or the plain box) and presses Yes/OK, or No with `sim` false.
std::function<void(QDialog&)> Responde(QString& texto, bool sim = true);

} // namespace teste
