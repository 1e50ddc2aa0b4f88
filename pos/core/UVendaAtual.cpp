/*
 * Holds the registry through which lower-level code reaches windows and routines it cannot link
 * to, and the hand-over of updates to the sale screen. Openers, preparations and the NFC-e
 * routines sit in function-local statics behind a single mutex; the calling functions copy the
 * entry under the lock and run the copy after releasing it. The sale screen's controls have no
 * lock: they belong to the user-interface thread, and NaTelaVenda brings each update there.
 */
#include "UVendaAtual.h"

#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <mutex>

namespace {

// Registrations happen at program start on the user-interface thread, but
// jobs on worker threads may look up the issue routine: one lock for both.
std::mutex& Trava() {
    // Created on first use, like the containers below, so it is ready however early a registration
    // is made.
    static std::mutex trava;
    return trava;
}

QHash<QString, TAbreJanela>& Janelas() {
    static QHash<QString, TAbreJanela> janelas;
    return janelas;
}

TInutilizaNFCe& RotinaInutilizacao() {
    static TInutilizaNFCe rotina;
    return rotina;
}

std::function<void()>& RotinaAcertoInutilizacoes() {
    static std::function<void()> rotina;
    return rotina;
}

QHash<QString, std::function<void()>>& Preparos() {
    static QHash<QString, std::function<void()>> preparos;
    return preparos;
}

TEmiteNFCe& RotinaEmissao() {
    static TEmiteNFCe rotina;
    return rotina;
}

// Read and written on the user-interface thread only.
TControlesTelaVenda& Controles() {
    static TControlesTelaVenda controles;
    return controles;
}

} // namespace

void RegistraJanela(const QString& nome, TAbreJanela abre) {
    std::lock_guard trava(Trava());
    // Registering a name again replaces its opener.
    if (abre)
        Janelas().insert(nome, std::move(abre));
    else
        Janelas().remove(nome);
}

void RegistraPreparoJanela(const QString& nome, std::function<void()> prepara) {
    std::lock_guard trava(Trava());
    if (prepara)
        Preparos().insert(nome, std::move(prepara));
    else
        Preparos().remove(nome);
}

void PreparaJanela(const QString& nome) {
    std::function<void()> prepara;
    {
        std::lock_guard trava(Trava());
        // An unknown name yields an empty function. The copy lets the preparation run unlocked;
        // std::mutex is not recursive, so one that registers something would otherwise deadlock.
        prepara = Preparos().value(nome);
    }
    if (prepara)
        prepara();
}

bool JanelaRegistrada(const QString& nome) {
    std::lock_guard trava(Trava());
    return Janelas().contains(nome);
}

std::optional<int> AbreJanela(const QString& nome, int Tag) {
    TAbreJanela abre;
    {
        std::lock_guard trava(Trava());
        abre = Janelas().value(nome);
    }
    // Called outside the lock: the window may register or open others.
    if (!abre)
        return std::nullopt;
    return abre(Tag);
}

void RegistraTelaVenda(const TControlesTelaVenda& controles) {
    Controles() = controles;
}

void RemoveTelaVenda() {
    Controles() = {};
}

bool TelaVendaVisivel() {
    // The QPointer reads as null once the window is destroyed, so a screen that never called
    // RemoveTelaVenda still counts as absent.
    const QWidget* tela = Controles().Tela.data();
    return tela && tela->isVisible();
}

void NaTelaVenda(std::function<void(const TControlesTelaVenda&)> acao) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !acao)
        return;
    // Visibility and controls are read when the action runs, not when it is queued. If the screen
    // is hidden or destroyed in between, the action is dropped.
    auto executa = [acao = std::move(acao)] {
        if (TelaVendaVisivel())
            acao(Controles());
    };
    // On the user-interface thread the action has finished by the time this returns.
    if (QThread::currentThread() == app->thread())
        executa();
    else
        QMetaObject::invokeMethod(app, std::move(executa), Qt::QueuedConnection);
}

void StatusSincTelaVenda(const QString& texto) {
    NaTelaVenda([texto](const TControlesTelaVenda& c) {
        // Each control is tested by itself, since it may be unset or destroyed while the window is
        // still visible.
        if (c.lbl_status_sinc)
            c.lbl_status_sinc->setText(texto);
    });
}

void ImagemSincTelaVenda(bool visivel) {
    NaTelaVenda([visivel](const TControlesTelaVenda& c) {
        if (c.Img_sinc_VELK)
            c.Img_sinc_VELK->setVisible(visivel);
    });
}

void AtivaAutoEnvioNFCe() {
    NaTelaVenda([](const TControlesTelaVenda& c) {
        if (c.AutoEnvioNFCe)
            c.AutoEnvioNFCe->start();
    });
}

// An empty routine unregisters the issue, after which ChamaEmiteNFCe returns false.
void RegistraEmiteNFCe(TEmiteNFCe rotina) {
    std::lock_guard trava(Trava());
    RotinaEmissao() = std::move(rotina);
}

bool EmiteNFCeRegistrada() {
    std::lock_guard trava(Trava());
    return static_cast<bool>(RotinaEmissao());
}

bool ChamaEmiteNFCe(int CodVenda, bool Reenvio) {
    TEmiteNFCe rotina;
    {
        std::lock_guard trava(Trava());
        rotina = RotinaEmissao();
    }
    // False can mean a failed issue or no routine at all; EmiteNFCeRegistrada tells the two apart.
    // The routine runs on the caller's thread.
    return rotina ? rotina(CodVenda, Reenvio) : false;
}

void RegistraInutilizarNFCe(TInutilizaNFCe rotina) {
    std::lock_guard trava(Trava());
    RotinaInutilizacao() = std::move(rotina);
}

bool ChamaInutilizarNFCe(int CodVenda, int NumeroInicial, const QDate& Data,
                         const QString& Justificativa, int Serie, int NumeroFinal) {
    TInutilizaNFCe rotina;
    {
        std::lock_guard trava(Trava());
        rotina = RotinaInutilizacao();
    }
    if (!rotina)
        return false;
    rotina(CodVenda, NumeroInicial, Data, Justificativa, Serie, NumeroFinal);
    // True says only that the routine was called; it returns nothing, so the outcome of the
    // voiding is not known here.
    return true;
}

void RegistraAcertoInutilizacoes(std::function<void()> rotina) {
    std::lock_guard trava(Trava());
    RotinaAcertoInutilizacoes() = std::move(rotina);
}

void ChamaAcertoInutilizacoes() {
    std::function<void()> rotina;
    {
        std::lock_guard trava(Trava());
        rotina = RotinaAcertoInutilizacoes();
    }
    if (rotina)
        rotina();
}
