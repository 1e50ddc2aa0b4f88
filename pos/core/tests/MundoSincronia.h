#pragma once
// The world of a back-office exchange test: the demo terminal with the
// columns the exchange uses, the demo back office, both data modules connected
// and ConectadoVELK set, the job connections pointed at the databases.
#include "RetaguardaTeste.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace teste {

class MundoSincronia {
public:
    explicit MundoSincronia(const QString& sqlTerminal = QString(),
                            const QString& sqlRetaguarda = QString());
    ~MundoSincronia();

    MundoVELK& m() { return *m_mundo; }
    TDM& dm() { return m_mundo->dm(); }
    // The first row of a query, "|"-joined, on either database.
    QString terminal(const QString& consulta) { return m_mundo->linhaTerminal(consulta); }
    QString retaguarda(const QString& consulta);
    // Every row of a back-office query, each "|"-joined.
    QStringList linhasRetaguarda(const QString& consulta);
    void sqlTerminal(const QString& comandos) { m_mundo->terminal().sql(comandos); }
    void sqlRetaguarda(const QString& comandos) { m_mundo->sqlRetaguarda(comandos); }

private:
    std::unique_ptr<MundoVELK> m_mundo;
    QString m_conexaoRetaguarda;
};

// Waits, letting the user-interface thread work, until the import jobs ended.
void EsperaJobs();

} // namespace teste
