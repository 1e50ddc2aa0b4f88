#include "UMultiThreadNew.h"

#include "ULog.h"

#include <QString>
#include <exception>

TMyThread::TMyThread(TProc AProc, TListaMultiThread* Lista)
    : FProc(std::move(AProc)), FLista(Lista) {}

TMyThread::~TMyThread() {
    // Always joined or detached by now; never let a stray handle end the process.
    if (FThread.joinable())
        FThread.detach();
}

void TMyThread::Resume() {
    FThread = std::thread([this] {
        Execute();
        DoTerminate();
    });
}

void TMyThread::WaitFor() {
    if (FThread.joinable())
        FThread.join();
}

void TMyThread::Execute() {
    // A failed job ends only itself, but leaves its reason in the log.
    try {
        FProc();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro em tarefa de segundo plano: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        GravaLog(QStringLiteral("Erro em tarefa de segundo plano: exceção desconhecida"));
    }
}

void TMyThread::DoTerminate() {
    // Whoever takes a thread out of the list decides, under the lock, who frees
    // it: the thread itself when it ends on its own, otherwise the one that
    // waits for it.
    bool liberar;
    {
        std::lock_guard trava(FLista->FLock);
        liberar = FLista->FItens.removeOne(this);
        if (liberar)
            FLista->FireStatus();
        else
            liberar = FFreeOnTerminate;
    }
    if (liberar) {
        FThread.detach();
        delete this;
    }
}

TListaMultiThread::~TListaMultiThread() {
    TerminarTodos();
}

void TListaMultiThread::Start(const QList<TProc>& Procs) {
    std::lock_guard trava(FLock);
    for (const TProc& proc : Procs) {
        auto* thread = new TMyThread(proc, this);
        try {
            thread->Resume();
        } catch (...) {
            delete thread;
            throw;
        }
        // A job that ends at once waits in DoTerminate for this lock, so it is
        // always listed before it takes itself out.
        FItens.append(thread);
        FireStatus();
    }
}

int TListaMultiThread::Count() const {
    std::lock_guard trava(FLock);
    return FItens.size();
}

void TListaMultiThread::Remover(int Index) {
    try {
        TMyThread* thread;
        {
            std::lock_guard trava(FLock);
            if (Index < 0 || Index >= FItens.size())
                return;
            thread = FItens.takeAt(Index);
            thread->Terminate();
        }
        // Waiting outside the lock: a thread ending now needs it to leave.
        Aguarda({thread});
        std::lock_guard trava(FLock);
        FireStatus();
    } catch (...) {
    }
}

void TListaMultiThread::TerminarTodos() {
    QList<TMyThread*> threads;
    {
        std::lock_guard trava(FLock);
        for (qsizetype i = FItens.size() - 1; i >= 0; --i) {
            FItens[i]->Terminate();
            threads.append(FItens.takeAt(i));
        }
    }
    Aguarda(std::move(threads));
}

void TListaMultiThread::Aguarda(QList<TMyThread*> Threads) {
    const std::thread::id atual = std::this_thread::get_id();
    for (TMyThread* thread : Threads) {
        if (thread->FThread.get_id() == atual) {
            // A job cannot wait for its own thread: it frees itself when it ends.
            std::lock_guard trava(FLock);
            thread->FFreeOnTerminate = true;
            continue;
        }
        thread->WaitFor();
        delete thread;
    }
}

TThreadStatusEvent TListaMultiThread::OnStatus() const {
    std::lock_guard trava(FLock);
    return FOnStatus;
}

void TListaMultiThread::SetOnStatus(TThreadStatusEvent Evento) {
    std::lock_guard trava(FLock);
    FOnStatus = std::move(Evento);
}

void TListaMultiThread::FireStatus() {
    if (FOnStatus)
        FOnStatus(this, int(FItens.size()));
}
