#pragma once
// The suite's databases for tests, made from the scripts of db/ on the
// 127.0.0.1 server: the terminal database as delivered (build 1001) and the
// back office with its auxiliary database, each optionally with the demo shop.
#include "BancoTeste.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace velk::teste {

// Folder of the database scripts (db/ of the source tree).
QString PastaScriptsBanco();

// Scripts of each database, in the order they run.
QStringList ScriptsTerminal();
QStringList ScriptsRetaguarda();
QStringList ScriptsAuxiliar();

// Terminal database (FRENTE.FDB). `extras` run after the delivered scripts
// (and the demo), for instance a test's own rows.
class BancoTerminalTeste : public BancoFirebirdTeste {
public:
    explicit BancoTerminalTeste(bool demo = false, const QStringList& extras = {});
};

struct OpcoesRetaguarda {
    bool demo = false;
    // What the NFC-e upgrade adds to a back office (NFC-e columns of MOV, the
    // stock-average feature flag); false gives the back office as it was
    // before any NFC-e terminal met it.
    bool colunasNFCe = true;
    // The sale export tables, which the sale screen's start job creates when
    // they are missing.
    bool tabelasExportacao = true;
    QStringList extras;
};

// Back-office database (VELK.FDB) with its auxiliary database AUXILIAR.FDB in
// the same folder, as the point of sale expects to find them.
class BancoRetaguardaTeste : public BancoFirebirdTeste {
public:
    explicit BancoRetaguardaTeste(const OpcoesRetaguarda& opcoes = {});
    ~BancoRetaguardaTeste();

    QString caminhoAuxiliar() const { return m_caminhoAuxiliar; }
    QString enderecoAuxiliar() const { return QStringLiteral("127.0.0.1:") + m_caminhoAuxiliar; }
    // A Qt connection to the auxiliary database, removed before it is dropped.
    QSqlDatabase conexaoAuxiliar();
    void executaSqlAuxiliar(const QString& sql) const;

private:
    QString m_caminhoAuxiliar;
    QStringList m_conexoesAuxiliar;
};

} // namespace velk::teste
