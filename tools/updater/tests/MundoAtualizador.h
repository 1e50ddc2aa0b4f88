#pragma once
// The world of an updater test: a program folder with the stand-in point of
// sale, the installation settings, the maker's update service on 127.0.0.1
// (trusted through the extra CA setting) and the real updater program run
// against all of it.
#include "CertificadoTeste.h"
#include "PacoteAtualizacaoTeste.h"
#include "ServidorHttpsFalso.h"
#include "VelkTeste.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace velk::teste {

inline const QString EditorTeste = QStringLiteral("VELK Sistemas Teste");

class MundoAtualizador {
public:
    explicit MundoAtualizador(const QString& versaoPdv = QStringLiteral("1.2.7.1"));
    ~MundoAtualizador(); // ends every stand-in it started or saw started

    QString programa() const { return m_raiz.programa() + u'/'; }
    QString raiz() const { return m_raiz.raiz(); }
    ServidorHttpsFalso& servidor() { return *m_servidor; }
    const AcTeste& ac() const { return m_ac; }
    const CertificadoTeste& editor() const { return m_editor; }

    // The service's reply naming `versao` and the package's address.
    void publica(const QString& versao, const QByteArray& pacote);
    // Makes the internet probe fail (a closed port).
    void semInternet();
    // The bytes of a good package: the point of sale of `versao`, a new
    // updater and a report file.
    QList<ArquivoPacoteTeste> arquivosVersao(const QString& versao) const;
    QByteArray pacote(const QList<ArquivoPacoteTeste>& arquivos,
                      const OpcoesPacoteTeste& opcoes = {}) const;
    void preparaPacote(const QByteArray& pacote);
    QString arquivoPacote() const { return programa() + QStringLiteral("Atualizacao/AT_NFCe.exe"); }

    // Starts a stand-in from `caminho`, waits until it has recorded its start
    // and gives its process id.
    qint64 iniciaPdv(const QString& caminho, const QMap<QString, QString>& ambiente = {});
    // Starts a copy of the stand-in from a folder outside the program folder,
    // as another point of sale of the machine (`teimoso`: one that ignores
    // SIGTERM); gives its process id. The world ends it too.
    qint64 iniciaPdvDeOutraPasta(bool teimoso = false);
    // Runs the updater with `argumentos`; gives its exit code.
    int executaAtualizador(const QStringList& argumentos);

    // Starts recorded by the stand-in at `caminho`: (pid, arguments).
    QList<QPair<qint64, QStringList>> inicios(const QString& caminho) const;
    // Waits (bounded) until the stand-in at `caminho` recorded `n` starts.
    bool esperaInicios(const QString& caminho, int n) const;
    static bool vivo(qint64 pid);

    QString log() const;
    QString versaoIni() const;
    int pedidosVersao() const; // requests of the update path with the fixed query
    // SHA-256 of every file of the program folder (the log, the update INI,
    // the stand-ins' records and the staging folder left out).
    QMap<QString, QByteArray> resumos() const;

private:
    RaizTemporaria m_raiz;
    AcTeste m_ac;
    CertificadoTeste m_editor;
    std::unique_ptr<ServidorHttpsFalso> m_servidor;
    mutable std::vector<qint64> m_pids;
};

QByteArray LeArquivo(const QString& caminho);
QString Sha256(const QByteArray& dados);

} // namespace velk::teste
