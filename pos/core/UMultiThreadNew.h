#pragma once
// Background jobs: each job runs on a thread of its own, kept in one list while
// it runs.
#include <QList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class TListaMultiThread;

// A job: a parameterless procedure.
using TProc = std::function<void()>;
// Sender and the number of threads now in the list.
using TThreadStatusEvent = std::function<void(TListaMultiThread* Sender, int Count)>;

class TMyThread {
public:
    // Created suspended; Start of the list starts it. A thread that ends by
    // itself takes itself out of the list and frees itself.
    TMyThread(TProc AProc, TListaMultiThread* Lista);
    TMyThread(const TMyThread&) = delete;
    TMyThread& operator=(const TMyThread&) = delete;
    ~TMyThread();

    bool Terminated() const { return FTerminated.load(); }

private:
    friend class TListaMultiThread;

    void Resume();
    void Terminate() { FTerminated.store(true); }
    void WaitFor();
    void Execute();
    void DoTerminate();

    TProc FProc;
    TListaMultiThread* FLista;
    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    // Set under the list's lock when whoever took the thread out of the list
    // cannot wait for it (it is that very thread), so it frees itself.
    bool FFreeOnTerminate = false;
};

class TListaMultiThread {
public:
    TListaMultiThread() = default;
    TListaMultiThread(const TListaMultiThread&) = delete;
    TListaMultiThread& operator=(const TListaMultiThread&) = delete;
    // Waits for the jobs still running.
    ~TListaMultiThread();

    // Starts each job on a thread of its own, in order, and lists it.
    void Start(const QList<TProc>& Procs);
    int Count() const;
    // Asks the thread at `Index` to stop, takes it out of the list and waits for
    // it; a bad index is ignored.
    void Remover(int Index);
    // Asks every listed thread to stop, empties the list and waits for them.
    void TerminarTodos();

    TThreadStatusEvent OnStatus() const;
    void SetOnStatus(TThreadStatusEvent Evento);

private:
    friend class TMyThread;

    void FireStatus();
    void Aguarda(QList<TMyThread*> Threads);

    // Recursive: a status handler or a job may come back into the list on the
    // thread that holds it.
    mutable std::recursive_mutex FLock;
    QList<TMyThread*> FItens;
    TThreadStatusEvent FOnStatus;
};

// The one list of the program. Never destroyed: the process ends while jobs may
// still run, and a job that ends during static destruction must still find its
// list and lock alive.
inline TListaMultiThread& ListaMultiThread = *new TListaMultiThread;
