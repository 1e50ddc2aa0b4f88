#pragma once
// Keeps the tables map current: about twice a second, while the table service
// window is the active one, it reads the tables and their tabs on a connection
// of its own and hands each map item over to the user-interface thread,
// waiting for it. Once termination is requested no hand-over touches the map.
#include <QPointer>
#include <QThread>
#include <atomic>
#include <memory>

class QListWidget;
class TConexaoFirebird;

class TAtualizaMesas : public QThread {
    Q_OBJECT
public:
    // Starts at once and frees itself when its body returns. `Ativa` is the
    // window's active state, shared with the window.
    TAtualizaMesas(QListWidget* List, std::shared_ptr<std::atomic<bool>> Ativa);
    ~TAtualizaMesas() override;

    // One refresh round on the thread's connection (also used by the benchmark).
    static void AtualizaMapa(TConexaoFirebird& FConec, QListWidget* FMesas,
                             const std::function<bool()>& Parar);

protected:
    void run() override; // Execute

private:
    QPointer<QListWidget> FMesas;
    std::shared_ptr<std::atomic<bool>> FAtiva;
};
