// The demo shop's stand-in for the state tax authority: the tests' fake
// authority listening on a fixed port of 127.0.0.1 until it gets SIGTERM, with
// a test CA of the installation's own, kept in files. The same CA issues the
// demo's A1 certificate, so the stand-in accepts the demo's client
// certificate and the demo trusts the stand-in's server certificate.
//
//   velk-sefaz-demo certificado <ca-folder> <pfx-file> <serial> <cnpj> <company name>
//       makes the CA when the folder has none, then a new A1 certificate with
//       that serial number; the PKCS#12 password is read from the standard
//       input (one line), never from the command line.
//   velk-sefaz-demo servidor <ca-folder> <port> <state> <services-table-file>
//       serves NFC-e for that state in homologation; writes the services table
//       that points there, then says "pronto" and waits for a signal. What it
//       authorised, cancelled and voided, and its protocol counter, are kept
//       in estado.json of the CA folder, so that a restart (scripts/run starts
//       it on every run) still knows the shop's earlier receipts. On SIGUSR1
//       it reads the whole seconds in the file "segura" of the CA folder and
//       holds its next answer that records something for that long (the
//       record kept, the answer late), and says "segura: N s".
#include "CertificadoTeste.h"
#include "SefazFalsa.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <string>

using velk::teste::AcTeste;

namespace {

const QString ArquivoAc = QStringLiteral("ac.pem");
const QString ArquivoChaveAc = QStringLiteral("ac-chave.pem");
const QString ArquivoEstado = QStringLiteral("estado.json");

int Erro(const QString& texto) {
    std::fprintf(stderr, "velk-sefaz-demo: %s\n", texto.toLocal8Bit().constData());
    return 1;
}

QByteArray Le(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error((arquivo + QStringLiteral(": ") + f.errorString()).toStdString());
    return f.readAll();
}

// Written whole or not at all; `privado` leaves it readable by its owner only.
void Grava(const QString& arquivo, const QByteArray& dados, bool privado) {
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size())
        throw std::runtime_error((arquivo + QStringLiteral(": ") + f.errorString()).toStdString());
    if (privado)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!f.commit())
        throw std::runtime_error((arquivo + QStringLiteral(": ") + f.errorString()).toStdString());
}

AcTeste CarregaAc(const QString& pasta) {
    const QDir dir(pasta);
    return AcTeste::Carrega(Le(dir.filePath(ArquivoAc)), Le(dir.filePath(ArquivoChaveAc)));
}

int Certificado(const QStringList& a) {
    if (a.size() != 5)
        return Erro(QStringLiteral("uso: certificado <pasta-ac> <pfx> <série> <cnpj> <razão>"));
    const QDir dir(a[0]);
    if (!QDir().mkpath(a[0]))
        return Erro(QStringLiteral("não foi possível criar ") + a[0]);
    if (!dir.exists(ArquivoAc) || !dir.exists(ArquivoChaveAc)) {
        const AcTeste nova(QStringLiteral("VELK Demonstração AC Raiz"));
        Grava(dir.filePath(ArquivoChaveAc), nova.chavePem(), true);
        Grava(dir.filePath(ArquivoAc), nova.certificadoPem(), false);
    }
    const AcTeste ac = CarregaAc(a[0]);

    std::string linha;
    std::getline(std::cin, linha);
    const QString senha = QString::fromStdString(linha).trimmed();
    if (senha.isEmpty())
        return Erro(QStringLiteral("senha do certificado vazia na entrada"));

    velk::teste::OpcoesCertificado opcoes;
    opcoes.serial = a[2];
    opcoes.cnpj = a[3];
    opcoes.razaoSocial = a[4];
    opcoes.email.clear();
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    opcoes.validoDe = agora.addDays(-1);
    opcoes.validoAte = agora.addYears(10);
    const velk::teste::CertificadoTeste certificado = ac.emiteA1(opcoes);
    if (!QDir().mkpath(QFileInfo(a[1]).absolutePath()))
        return Erro(QStringLiteral("não foi possível criar a pasta de ") + a[1]);
    Grava(a[1], certificado.pkcs12(senha), true);
    std::printf("%s\n", certificado.serialHex().toLatin1().constData());
    return 0;
}

int Servidor(const QStringList& a) {
    if (a.size() != 4)
        return Erro(QStringLiteral("uso: servidor <pasta-ac> <porta> <UF> <tabela>"));
    bool ok = false;
    const int porta = a[1].toInt(&ok);
    if (!ok || porta <= 0 || porta > 65535)
        return Erro(QStringLiteral("porta inválida: ") + a[1]);

    // The signals that end it wait for sigwait below; the server's threads,
    // started after this, inherit the mask.
    sigset_t fim;
    sigemptyset(&fim);
    sigaddset(&fim, SIGTERM);
    sigaddset(&fim, SIGINT);
    sigaddset(&fim, SIGHUP);
    sigaddset(&fim, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &fim, nullptr);

    const AcTeste ac = CarregaAc(a[0]);
    velk::teste::SefazFalsa sefaz(ac, porta);
    sefaz.guardaEstadoEm(QDir(a[0]).filePath(ArquivoEstado));
    const QStringList tabela = sefaz.TabelaServicos(QStringLiteral("NFCe"), a[2].toUpper(), false);
    Grava(a[3], (tabela.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(), false);
    std::printf("pronto: https://127.0.0.1:%d\n", porta);
    std::fflush(stdout);

    int sinal = 0;
    while (sigwait(&fim, &sinal) == 0 && sinal == SIGUSR1) {
        const QString arquivo = QDir(a[0]).filePath(QStringLiteral("segura"));
        bool lido = false;
        int segundos = 0;
        try {
            segundos = QString::fromUtf8(Le(arquivo)).trimmed().toInt(&lido);
        } catch (const std::exception& e) {
            Erro(QString::fromUtf8(e.what()));
        }
        if (!lido || segundos < 0) {
            Erro(QStringLiteral("segura: número de segundos inválido em ") + arquivo);
            continue;
        }
        sefaz.seguraProximaGravada(std::chrono::seconds(segundos));
        std::printf("segura: %d s\n", segundos);
        std::fflush(stdout);
    }
    std::printf("encerrado pelo sinal %d\n", sinal);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList a = QCoreApplication::arguments().mid(1);
    const QString comando = a.isEmpty() ? QString() : a.takeFirst();
    try {
        if (comando == QStringLiteral("certificado"))
            return Certificado(a);
        if (comando == QStringLiteral("servidor"))
            return Servidor(a);
    } catch (const std::exception& e) {
        return Erro(QString::fromUtf8(e.what()));
    }
    return Erro(QStringLiteral("uso: velk-sefaz-demo certificado|servidor ..."));
}
