/*
 * Reads the tables and their status over a connection private to the thread, then brings the list
 * widget in line with them item by item on the interface thread. run connects once and repeats
 * AtualizaMapa while the shared active flag is set, pausing between rounds. A round first gathers
 * every row in memory and commits, and only then touches the list, so no transaction stays open
 * while it waits for the interface. A stop request is polled between items, during the pause and
 * inside each queued call.
 */
#include "UAtualizaMesas.h"

#include "UBanco.h"
#include "UDM.h"
#include "UMesas.h"
#include "UMesasBanco.h"

#include <QListWidget>
#include <QSqlQuery>
#include <chrono>

TAtualizaMesas::TAtualizaMesas(QListWidget* List, std::shared_ptr<std::atomic<bool>> Ativa)
    : FMesas(List), FAtiva(std::move(Ativa)) {
    // Connected ahead of start, so the end of even a very short run is caught. The object belongs
    // to the thread that created it, and that thread's event loop does the deletion.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

TAtualizaMesas::~TAtualizaMesas() = default;

// Must not be called with a list from the list's own thread: the blocking calls below would then
// wait for themselves.
void TAtualizaMesas::AtualizaMapa(TConexaoFirebird& FConec, QListWidget* FMesas,
                                  const std::function<bool()>& Parar) {
    const QSqlDatabase banco = FConec.Banco();
    struct Linha {
        QString Str;
        int Imagem = -1; // -1: status outside the table, image kept
    };
    std::vector<Linha> linhas;
    {
        TTransacao t(banco);
        // ORDEM drops the thousands of codes from 2000 to 8999: 3012 gives 3012 - 3 * 1000 = 12,
        // next to table 12. Codes from 9000 on get null. The sort column is given by position,
        // counted after M.* is expanded, so a change to the table's columns can change the order.
        QSqlQuery q = ExecutaSql(
            banco,
            QStringLiteral("SELECT M.*, CASE WHEN M.COD < 2000 THEN M.COD "
                           "WHEN M.COD < 9000 THEN M.COD - (M.COD / 1000) * 1000 END AS ORDEM "
                           "FROM MESAS_ADICIONAIS M WHERE M.COD_EMP = :EMP ORDER BY 5, M.COD"),
            {{"EMP", CodEmpresa}});
        std::vector<std::pair<QString, std::pair<int, QString>>> mesas;
        for (TLinhasSql l(q, banco); l.next();)
            mesas.push_back({l.value(QStringLiteral("DESCRICAO")).toString(),
                             {l.value(QStringLiteral("COD")).toInt(),
                              l.value(QStringLiteral("JUNTA")).toString().trimmed()}});
        // The rows were copied out so that this cursor is closed before the status of each table
        // is looked up on the same connection.
        q.finish();
        mesas::TStatusMesa status(banco);
        for (const auto& [descricao, resto] : mesas) {
            Linha l;
            l.Str = mesas::LegendaMesa(descricao);
            // A table with JUNTA filled in gets picture 3 without its status being asked for.
            if (!resto.second.isEmpty())
                l.Imagem = 3;
            else
                switch (status(resto.first)) {
                case 0:
                    l.Imagem = 1;
                    break;
                case 1:
                case 2:
                    l.Imagem = 0;
                    break;
                case 3:
                    l.Imagem = 3;
                    break;
                default:
                    break;
                }
            linhas.push_back(l);
        }
        t.Commit();
    }
    if (!FMesas)
        return;
    // Each item is handed over on its own and waited for, so the map changes
    // in small steps and never while the thread reads.
    int UltimoRec = 0;
    for (const Linha& l : linhas) {
        if (Parar())
            return;
        const int RecNo = UltimoRec + 1;
        // The thread blocks here until the interface has run the call, so the captured values and
        // the thread itself outlive it.
        QMetaObject::invokeMethod(
            FMesas,
            [FMesas, l, RecNo, Parar] {
                // Asked again because the stop may have come while the call was waiting in the
                // queue.
                if (Parar())
                    return;
                QListWidgetItem* Item =
                    RecNo - 1 < FMesas->count() ? FMesas->item(RecNo - 1) : nullptr;
                if (!Item) {
                    // The constructor appends the item to the list, which then owns it. With an
                    // unknown status a new item starts on picture 0.
                    Item = new QListWidgetItem(FMesas);
                    TFrmMesas::DefineImagem(Item, l.Imagem >= 0 ? l.Imagem : 0);
                }
                if (Item->text() != l.Str)
                    Item->setText(l.Str);
                if (l.Imagem >= 0 && TFrmMesas::ImagemItem(Item) != l.Imagem)
                    TFrmMesas::DefineImagem(Item, l.Imagem);
            },
            Qt::BlockingQueuedConnection);
        UltimoRec = RecNo;
    }
    if (Parar())
        return;
    QMetaObject::invokeMethod(
        FMesas,
        [FMesas, UltimoRec, Parar] {
            if (Parar())
                return;
            // Drops the items past the last table: with 12 items and 10 tables, index 10 is
            // removed twice. takeItem gives up ownership, hence the delete.
            while (FMesas->count() > UltimoRec)
                delete FMesas->takeItem(UltimoRec);
        },
        Qt::BlockingQueuedConnection);
}

// The connection name carries the object's address, which keeps it distinct among threads alive
// together. A failed connection ends the thread, while a failed round is retried after the pause.
void TAtualizaMesas::run() {
    // A connection of the thread's own, on the parameters of the window's.
    TConexaoFirebird FConec(
        QStringLiteral("AtualizaMesas%1").arg(reinterpret_cast<quintptr>(this), 0, 16));
    if (!DM)
        return;
    FConec.Server = DM->IBServer.Server;
    FConec.Database = DM->IBServer.Database;
    FConec.Port = DM->IBServer.Port;
    try {
        FConec.Connect();
    } catch (const std::exception&) {
        return; // the map stays empty; the window works without it
    }
    const auto parar = [this] { return isInterruptionRequested(); };
    while (!isInterruptionRequested()) {
        if (FAtiva->load()) {
            try {
                AtualizaMapa(FConec, FMesas, parar);
            } catch (const std::exception&) {
                // the next round tries again
            }
        }
        // Half a second in ten naps, so a stop request waits about 50 ms at most here.
        for (int i = 0; i < 10 && !isInterruptionRequested(); ++i)
            msleep(50);
    }
    FConec.Disconnect();
}
