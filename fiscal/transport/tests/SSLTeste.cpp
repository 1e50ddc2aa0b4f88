/*
 * Builds the signing set-up and runs outside programs on what the tests leave on disk. The
 * constructor issues a certificate from its own CA, loads it into the facade and saves the CA as
 * PEM; that path is what Xmlsec1Verifica takes, next to a document saved with GravaSaida. Failing
 * file access throws, while a failing process comes back as a result.
 */
#include "SSLTeste.h"

#include "UFisException.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace velk::teste {

// The certificate can be issued in the initialiser list because ac is declared before certificado;
// keep that order.
AmbienteAssinatura::AmbienteAssinatura(const OpcoesCertificado& opcoes, const QString& nomeAc)
    : certificado(ac.emiteA1(opcoes)) {
    ssl.SetSSLCryptLib(cryOpenSSL);
    ssl.SetSSLXmlSignLib(xsLibXml2);
    ssl.SetSenha(kSenhaPfx);
    ssl.SetDadosPFX(certificado.pkcs12(QString::fromUtf8(kSenhaPfx)));
    acPem = ac.gravaPem(PastaSaidaTeste(QStringLiteral("certs")) + u'/' + nomeAc);
}

ResultadoProcesso Executa(const QString& programa, const QStringList& argumentos) {
    QProcess processo;
    processo.setProcessChannelMode(QProcess::MergedChannels);
    processo.start(programa, argumentos);
    // Also false when the program can't be started, so a missing tool gives -1 and its error text.
    if (!processo.waitForFinished(60000))
        return {-1, processo.errorString()};
    return {processo.exitStatus() == QProcess::NormalExit ? processo.exitCode() : -1,
            QString::fromUtf8(processo.readAll())};
}

ResultadoProcesso Xmlsec1Verifica(const QString& arquivo, const QString& acPem,
                                  const QStringList& elementosComId) {
    QStringList argumentos{QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), acPem};
    // Without these options xmlsec1 doesn't know which attribute is an Id and can't resolve a
    // reference such as "#ID1".
    for (const QString& elemento : elementosComId)
        argumentos << QStringLiteral("--id-attr:Id") << elemento;
    argumentos << arquivo;
    return Executa(QStringLiteral("xmlsec1"), argumentos);
}

QString GravaSaida(const QString& subpasta, const QString& nome, const QByteArray& dados) {
    const QString caminho = PastaSaidaTeste(subpasta) + u'/' + nome;
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        arquivo.write(dados) != dados.size())
        throw std::runtime_error("não foi possível gravar " + caminho.toStdString());
    return caminho;
}

QByteArray LeArquivo(const QString& caminho) {
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw std::runtime_error("não foi possível ler " + caminho.toStdString());
    return arquivo.readAll();
}

// Catches only EFisException; another exception passes through to the test.
QString MensagemDe(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EFisException& e) {
        return e.Mensagem();
    }
    return {};
}

} // namespace velk::teste
