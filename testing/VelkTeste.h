#pragma once
// Shared fixtures of the tests.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <optional>

namespace velk::teste {

// True in the child of a death test: the test program started again to run
// the test up to the death statement and that statement alone. The child
// shares its parent's world: VELK_ROOT (RaizTemporaria::DoPrograma) and the
// databases the test made before the statement (BancoFirebirdTeste).
bool FilhoDeTesteDeMorte();

// A temp folder that becomes VELK_ROOT, with the program folder inside it
// ($VELK_ROOT/programa). The environment is restored when it ends.
class RaizTemporaria {
public:
    RaizTemporaria();
    // The test program's own root: in a death test's child it is the parent's
    // (inherited through the environment), so what the child writes there is
    // what the parent's checks read after the statement.
    struct DoProgramaT {};
    static constexpr DoProgramaT DoPrograma{};
    explicit RaizTemporaria(DoProgramaT);
    ~RaizTemporaria();
    RaizTemporaria(const RaizTemporaria&) = delete;
    RaizTemporaria& operator=(const RaizTemporaria&) = delete;

    QString raiz() const { return m_raiz; }
    QString programa() const { return m_raiz + QStringLiteral("/programa"); }

private:
    QByteArray m_raizAntes, m_programaAntes;
    std::optional<QTemporaryDir> m_dir; // none when the parent's root is kept
    QString m_raiz;
    // The death tests' children make their temp files here (TMPDIR): a child
    // ends inside its statement, before its own folders are removed, and the
    // parent removes this one when it ends.
    std::optional<QTemporaryDir> m_temporariosDosFilhos;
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
    // Windows of this caption are accepted whenever they come, none or
    // several times, and take none of the queued answers: what a road may
    // show or not depending on where it was stopped.
    RoteiroModal& aceitaQuandoVier(const QString& titulo);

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
    QStringList m_aceitas;
};

// The code under test may end the process (velk::FinalizaProcesso) from here
// on: used inside the statement of a death test. Without it an end of the
// process fails the test with exit code 1 instead of passing silently.
void EsperaFimDoProcesso();
// Installed by the test main.
int AoFinalizarProcessoTeste(int codigo);
// Called by the test main in a death test's child: a child still running
// `segundos` after its start writes so to its stderr (which the parent's
// failure shows) and ends, so that the parent's wait for it always ends.
void LimitaFilhoDeTesteDeMorte(int segundos);

// This test program run again as a child with one case (`caso`, the full name;
// disabled cases run too) and `ambiente` added to its environment: a fresh
// process, never a fork of this one. Waits at most `limiteMs`: a child still
// running then is killed and `terminou` is false.
struct ResultadoFilho {
    bool terminou = false;
    bool caiu = false; // ended by a signal
    int codigo = -1;
    QByteArray saida; // stdout and stderr together
};
ResultadoFilho RodaCasoComoFilho(const QString& caso,
                                 const QList<QPair<QString, QString>>& ambiente = {},
                                 int limiteMs = 120000);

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
