#pragma once
// Shared fixtures of the tests.
#include <QDialog>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>

namespace velk::teste {

// A temp folder that becomes VELK_ROOT, with the program folder inside it
// ($VELK_ROOT/programa). The environment is restored when it ends. A crash
// walk's child (CaminhadaQueda.h) keeps the world of its parent instead.
class RaizTemporaria {
public:
    RaizTemporaria();
    ~RaizTemporaria();
    RaizTemporaria(const RaizTemporaria&) = delete;
    RaizTemporaria& operator=(const RaizTemporaria&) = delete;

    QString raiz() const { return m_raiz; }
    QString programa() const { return m_programa; }

private:
    std::unique_ptr<QTemporaryDir> m_dir; // none in a walk's child
    QString m_raiz, m_programa;
    QByteArray m_raizAntes, m_programaAntes;
};

// Answers modal windows in the order they come. A window that comes when no
// answer is left fails the test with its caption; answers left over fail it too.
class RoteiroModal {
public:
    RoteiroModal();
    ~RoteiroModal();
    RoteiroModal(const RoteiroModal&) = delete;
    RoteiroModal& operator=(const RoteiroModal&) = delete;

    // `titulo`: the caption the window must have (empty: any).
    RoteiroModal& espera(const QString& titulo, std::function<void(QDialog&)> resposta);
    // Presses the push button of that object name or, failing that, caption.
    RoteiroModal& clica(const QString& titulo, const QString& botao);
    // Closes with the title bar's close box.
    RoteiroModal& fecha(const QString& titulo);
    // Windows of this object name close themselves (a timer presses their OK):
    // whenever one comes, the script only waits until it has hidden itself,
    // and takes none of the queued answers. The windows they open in the
    // meantime get the queued answers as usual.
    RoteiroModal& conduzSozinha(const QString& objectName);

    int vistas() const { return m_vistas; }
    const QStringList& titulos() const { return m_titulos; }

private:
    struct Resposta {
        QString titulo;
        std::function<void(QDialog&)> acao;
    };
    std::deque<Resposta> m_respostas;
    int m_vistas = 0;
    QStringList m_titulos;
    QStringList m_sozinhas;
};

// The code under test may end the process (velk::FinalizaProcesso) from here
// on: used inside the statement of a death test. Without it an end of the
// process fails the test with exit code 1 instead of passing silently.
void EsperaFimDoProcesso();
// Installed by the test main.
int AoFinalizarProcessoTeste(int codigo);

// A disk that refuses bytes past `bytes` in any file this process writes (the
// file-size limit stands in for a full disk): a write past it fails instead of
// the signal ending the process. Both are restored when the guard ends.
class DiscoCheio {
public:
    explicit DiscoCheio(unsigned long bytes);
    ~DiscoCheio();
    DiscoCheio(const DiscoCheio&) = delete;
    DiscoCheio& operator=(const DiscoCheio&) = delete;

private:
    unsigned long m_limiteAntes = 0;
    void (*m_tratadorAntes)(int) = nullptr;
};

// Folder of the test data files shipped with the tests (testing/data).
QString PastaDados();
// Folder in the build tree where tests leave documents for outside tools.
QString PastaSaidaTeste(const QString& subpasta);
// What this process wrote to its program log so far (empty without a log).
QString TextoLog();

} // namespace velk::teste
