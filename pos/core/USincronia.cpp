/*
 * Builds and runs SQL from column lists, and passes calls from worker threads to the
 * user-interface thread. The statement helpers fit together by name: ValoresDoRegistro pairs each
 * column with its value, TextoAtualizaOuInsere writes one placeholder per column, and
 * ExecutaSqlValores binds the pairs to those placeholders. NaInterface is the plain hand-over;
 * NaInterfaceAteEncerrar adds a small state shared under a mutex, so that its wait can end when
 * the application closes.
 */
#include "USincronia.h"

#include "UBanco.h"
#include "ULog.h"
#include "UProdutoVELK.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

QSqlQuery ExecutaSqlValores(const QSqlDatabase& db, const QString& sql, const ValoresSql& valores) {
    QSqlQuery q(db);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        throw EBancoErro(q.lastError().text().toStdString());
    // Names come without the colon, which is added here; a column name from ValoresDoRegistro thus
    // matches the placeholder TextoAtualizaOuInsere wrote for it.
    for (const auto& [nome, valor] : valores)
        q.bindValue(u':' + nome, valor);
    if (!q.exec())
        throw EBancoErro(q.lastError().text().toStdString());
    return q;
}

QString TextoAtualizaOuInsere(const QString& tabela, const QStringList& colunas,
                              const QStringList& chaves) {
    QStringList parametros;
    for (const QString& c : colunas)
        parametros << u':' + c;
    return QStringLiteral("UPDATE OR INSERT INTO %1 (%2) VALUES (%3) MATCHING (%4)")
        .arg(tabela, colunas.join(QStringLiteral(", ")), parametros.join(QStringLiteral(", ")),
             chaves.join(QStringLiteral(", ")));
}

ValoresSql ValoresDoRegistro(const QSqlRecord& r, const QStringList& colunas) {
    ValoresSql v;
    for (const QString& c : colunas)
        v.append({c, CampoVELK(r, c)});
    return v;
}

// Without an application object this is true on any thread, so NaInterface then calls f in place
// and never queues to a null object.
bool EhThreadDaInterface() {
    return !QCoreApplication::instance() ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void NaInterface(const std::function<void()>& f, bool espera) {
    if (EhThreadDaInterface()) {
        f();
        return;
    }
    // A blocking queued call to the caller's own thread would deadlock; the early return above
    // rules that out.
    QMetaObject::invokeMethod(QCoreApplication::instance(), f,
                              espera ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

namespace {

// One call handed to the user-interface thread, shared by the waiting job and
// the queued call (either may outlive the other).
struct TChamadaInterface {
    enum TEstado { Pendente, Rodando, Feita, Abandonada };
    std::mutex trava;
    std::condition_variable aviso;
    TEstado estado = Pendente;
};

} // namespace

bool NaInterfaceAteEncerrar(const std::function<void()>& f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return false;
    if (EhThreadDaInterface()) {
        f();
        return true;
    }
    auto chamada = std::make_shared<TChamadaInterface>();
    // What is still queued when the event loop quits never runs.
    const QMetaObject::Connection encerrando = QObject::connect(
        app, &QCoreApplication::aboutToQuit, app,
        [chamada] {
            std::lock_guard t(chamada->trava);
            // A call that is already running is marked too: the waiter returns false at once while
            // f goes on to its end.
            if (chamada->estado != TChamadaInterface::Feita)
                chamada->estado = TChamadaInterface::Abandonada;
            chamada->aviso.notify_all();
        },
        Qt::DirectConnection);
    // f is captured by copy, because this call may be delivered after the wait was given up and
    // the caller's function is gone.
    QMetaObject::invokeMethod(
        app,
        [chamada, f] {
            {
                std::lock_guard t(chamada->trava);
                // Moving from Pendente to Rodando under the lock settles the race with the waiter:
                // an abandoned call leaves here without touching f.
                if (chamada->estado != TChamadaInterface::Pendente)
                    return;
                chamada->estado = TChamadaInterface::Rodando;
            }
            try {
                f();
            } catch (const std::exception& e) {
                // The exception stops here and the state still becomes Feita, so the caller gets
                // true and the failure shows only in the log.
                GravaLog(QStringLiteral("Erro na chamada de um processo em segundo plano: ") +
                         QString::fromUtf8(e.what()));
            }
            std::lock_guard t(chamada->trava);
            if (chamada->estado == TChamadaInterface::Rodando)
                chamada->estado = TChamadaInterface::Feita;
            chamada->aviso.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock t(chamada->trava);
    while (chamada->estado == TChamadaInterface::Pendente ||
           chamada->estado == TChamadaInterface::Rodando) {
        // The application object may go away without its loop quitting first:
        // looked at now and then, as nothing signals it to another thread.
        chamada->aviso.wait_for(t, std::chrono::milliseconds(250));
        // Only a call that has not started is given up here; one in Rodando is waited for until it
        // ends or aboutToQuit marks it.
        if (chamada->estado == TChamadaInterface::Pendente && QCoreApplication::closingDown())
            chamada->estado = TChamadaInterface::Abandonada;
    }
    const bool feita = chamada->estado == TChamadaInterface::Feita;
    t.unlock();
    QObject::disconnect(encerrando);
    return feita;
}

std::vector<QSqlRecord> LinhasSql(const QSqlDatabase& db, const QString& sql,
                                  std::initializer_list<std::pair<const char*, QVariant>> p) {
    return RegistrosSql(db, sql, p);
}
