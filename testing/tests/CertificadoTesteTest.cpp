/*
 * Checks the test certificates with the openssl program instead of the code that made them. A test
 * CA issues a certificate, its files go to a temporary folder, and openssl is run on them step by
 * step: it extracts the certificate, prints its names, decodes its alternative names, compares its
 * key and verifies its chain. Each step reads what an earlier one wrote, so the steps that produce
 * input for others stop the test when they fail.
 */
#include "CertificadoTeste.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace velk::teste;

namespace {

// A codigo of -1 means that there is no exit code to trust: the program did not start, did not
// finish in time or crashed.
struct Saida {
    int codigo = -1;
    QString texto; // stdout and stderr together
};

// Takes openssl from the PATH and waits up to 60 seconds. The arguments go as a list, without a
// shell, so spaces in a password or a folder name need no quoting.
Saida Openssl(const QStringList& argumentos) {
    QProcess processo;
    // Errors come on stderr and results on stdout; merged, one text serves both for comparing and
    // for the failure message.
    processo.setProcessChannelMode(QProcess::MergedChannels);
    processo.start(QStringLiteral("openssl"), argumentos);
    if (!processo.waitForFinished(60000))
        return {};
    return {processo.exitStatus() == QProcess::NormalExit ? processo.exitCode() : -1,
            QString::fromUtf8(processo.readAll())};
}

// The otherName entries of the subjectAltName as openssl decodes them: OID -> text.
std::map<std::string, std::string> OutrosNomes(const QString& pem) {
    // asn1parse wants the bare certificate, without the bag attributes before it.
    const QString der = pem + QStringLiteral(".der");
    const Saida conversao =
        Openssl({QStringLiteral("x509"), QStringLiteral("-in"), pem, QStringLiteral("-outform"),
                 QStringLiteral("DER"), QStringLiteral("-out"), der});
    EXPECT_EQ(conversao.codigo, 0) << conversao.texto.toStdString();
    const QStringList base{QStringLiteral("asn1parse"), QStringLiteral("-inform"),
                           QStringLiteral("DER"), QStringLiteral("-in"), der};
    const Saida certificado = Openssl(base);
    EXPECT_EQ(certificado.codigo, 0) << certificado.texto.toStdString();
    const QStringList linhas = certificado.texto.split(u'\n');
    QString deslocamento;
    // The line after the extension's name is taken as its OCTET STRING, and the number before the
    // first colon as its offset: "345:d=5 hl=2 l=30 prim: OCTET STRING" gives 345. This needs an
    // extension not marked critical, as the critical flag would print a BOOLEAN line in between.
    for (qsizetype i = 0; i + 1 < linhas.size(); ++i)
        if (linhas[i].endsWith(QStringLiteral(":X509v3 Subject Alternative Name")))
            deslocamento = linhas[i + 1].section(u':', 0, 0).trimmed();
    std::map<std::string, std::string> nomes;
    // No such extension gives an empty map, which is what the case without a document expects.
    if (deslocamento.isEmpty())
        return nomes;
    // The extension's value is DER wrapped in an OCTET STRING; -strparse at its offset parses what
    // is inside. The offset counts from the start of the same DER file, hence the same base
    // arguments.
    const Saida san = Openssl(base + QStringList{QStringLiteral("-strparse"), deslocamento});
    EXPECT_EQ(san.codigo, 0) << san.texto.toStdString();
    QString oid;
    for (const QString& linha : san.texto.split(u'\n')) {
        // For "10:d=2 hl=2 l=8 prim: OBJECT :2.16.76.1.3.3" fields 0 to 2 are the offset, the
        // sizes and the type; field 3 onwards is the value, kept whole even if it has colons.
        const QString valor = linha.section(u':', 3).trimmed(); // after "prim: TYPE :"
        // An OID waits here for the text that follows it. Taking it with std::exchange empties it,
        // so a second OCTET STRING without an OID of its own is ignored.
        if (linha.contains(QStringLiteral("prim: OBJECT")))
            oid = valor;
        else if (linha.contains(QStringLiteral("prim: OCTET STRING")) && !oid.isEmpty())
            nomes[std::exchange(oid, QString()).toStdString()] = valor.toStdString();
    }
    return nomes;
}

const QString SenhaPfx = QStringLiteral("senha do pfx");

} // namespace

// openssl opens the PKCS#12 with its password and finds in it a certificate of
// the test CA with the holder's name and the CNPJ/CPF where ICP-Brasil puts them.
TEST(CertificadoTeste, OpensslLeOPkcs12EOsDadosDoTitular) {
    // Read once, so both limits of the expired certificate are counted from the same moment.
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    // Apart from the serial, the company keeps the defaults of OpcoesCertificado; the name and
    // CNPJ expected below come from there.
    OpcoesCertificado empresa;
    empresa.serial = QStringLiteral("1a2b3c");
    OpcoesCertificado pessoa;
    pessoa.titular = TitularCertificado::Pessoa;
    pessoa.nome = QStringLiteral("JOSÉ DA SILVA");
    pessoa.cpf = QStringLiteral("52998224725");
    pessoa.dataNascimento = QStringLiteral("31121975");
    OpcoesCertificado semDocumento;
    semDocumento.titular = TitularCertificado::SemDocumento;
    OpcoesCertificado vencido;
    // Both limits lie in the past, so the certificate has expired and is not merely not yet valid.
    vencido.validoDe = agora.addYears(-2);
    vencido.validoAte = agora.addDays(-1);

    // What to issue and what openssl must then say. verificacao is the text looked for in the
    // output of verify, and it also decides whether the exit code must be zero.
    struct Caso {
        const char* nome;
        OpcoesCertificado opcoes;
        QString assunto;
        std::map<std::string, std::string> outrosNomes;
        QString serial; // empty: random, whatever the object says
        QString verificacao;
    };
    // The serial is given as 1a2b3c and expected as 1A2B3C, since openssl prints hexadecimal in
    // capitals. The person's entry is one text made of adjacent literals: the birth date, the CPF,
    // then zeros for the fields left blank.
    const std::vector<Caso> casos{
        {"empresa",
         empresa,
         QStringLiteral("CN=EMPRESA TESTE LTDA:12345678000195,O=ICP-Brasil,C=BR"),
         {{"2.16.76.1.3.3", "12345678000195"}},
         QStringLiteral("1A2B3C"),
         QStringLiteral(": OK")},
        {"pessoa",
         pessoa,
         QStringLiteral("CN=JOSÉ DA SILVA:52998224725,O=ICP-Brasil,C=BR"),
         {{"2.16.76.1.3.1", "31121975"
                            "52998224725"
                            "00000000000000000000000000000000"}},
         QString(),
         QStringLiteral(": OK")},
        {"sem documento",
         semDocumento,
         QStringLiteral("CN=EMPRESA TESTE LTDA,O=ICP-Brasil,C=BR"),
         {},
         QString(),
         QStringLiteral(": OK")},
        {"vencido",
         vencido,
         QStringLiteral("CN=EMPRESA TESTE LTDA:12345678000195,O=ICP-Brasil,C=BR"),
         {{"2.16.76.1.3.3", "12345678000195"}},
         QString(),
         QStringLiteral("certificate has expired")},
    };

    // One CA issues all the cases, so a single issuer line fits every one of them.
    AcTeste ac;
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const CertificadoTeste certificado = ac.emiteA1(caso.opcoes);
        // Each case has a folder of its own, named after it; extraido.pem is later written there
        // too.
        const ArquivosCertificado arquivos =
            certificado.gravaEm(pasta.filePath(QString::fromUtf8(caso.nome)), SenhaPfx);

        // The certificate as openssl takes it out of the PKCS#12.
        const QString extraido = pasta.filePath(QString::fromUtf8(caso.nome) + "/extraido.pem");
        const Saida pfx = Openssl({QStringLiteral("pkcs12"), QStringLiteral("-in"), arquivos.pkcs12,
                                   QStringLiteral("-passin"), QStringLiteral("pass:") + SenhaPfx,
                                   QStringLiteral("-clcerts"), QStringLiteral("-nokeys"),
                                   QStringLiteral("-out"), extraido});
        // The checks below read extraido.pem, so there is no point in going on without it.
        ASSERT_EQ(pfx.codigo, 0) << pfx.texto.toStdString();

        // RFC2253 prints the names last to first, so CN leads; -esc_msb turns off the escaping of
        // bytes above 127, so that JOSÉ can be compared as plain UTF-8.
        const Saida dados = Openssl({QStringLiteral("x509"), QStringLiteral("-in"), extraido,
                                     QStringLiteral("-noout"), QStringLiteral("-nameopt"),
                                     QStringLiteral("RFC2253,-esc_msb"), QStringLiteral("-subject"),
                                     QStringLiteral("-issuer"), QStringLiteral("-serial")});
        ASSERT_EQ(dados.codigo, 0) << dados.texto.toStdString();
        const QString serial = caso.serial.isEmpty() ? certificado.serialHex() : caso.serial;
        // The whole output is compared, to the last line break, so a warning from openssl mixed
        // into it would fail the test as well.
        EXPECT_EQ(dados.texto.toStdString(),
                  (QStringLiteral("subject=") + caso.assunto +
                   QStringLiteral("\nissuer=CN=VELK Teste AC Raiz,O=ICP-Brasil,C=BR\nserial=") +
                   serial + u'\n')
                      .toStdString());
        EXPECT_EQ(certificado.assunto().toStdString(), caso.assunto.toStdString());
        EXPECT_EQ(OutrosNomes(extraido), caso.outrosNomes);

        // The key in the PKCS#12 is the key of that certificate.
        const Saida chave =
            Openssl({QStringLiteral("pkcs12"), QStringLiteral("-in"), arquivos.pkcs12,
                     QStringLiteral("-passin"), QStringLiteral("pass:") + SenhaPfx,
                     QStringLiteral("-nocerts"), QStringLiteral("-nodes")});
        ASSERT_EQ(chave.codigo, 0) << chave.texto.toStdString();
        // Keeps just the base64 body between the markers, dropping other output around it. Without
        // a BEGIN marker the result is empty.
        const auto publica = [](const QString& texto) {
            return texto.section(QStringLiteral("-----BEGIN PUBLIC KEY-----"), 1)
                .section(QStringLiteral("-----END"), 0, 0);
        };
        QTemporaryDir chaves;
        QFile arquivoChave(chaves.filePath(QStringLiteral("chave.pem")));
        ASSERT_TRUE(arquivoChave.open(QIODevice::WriteOnly));
        arquivoChave.write(chave.texto.toUtf8());
        // Closing flushes the buffer; openssl, a separate process, reads the file next.
        arquivoChave.close();
        const Saida daChave = Openssl({QStringLiteral("pkey"), QStringLiteral("-in"),
                                       arquivoChave.fileName(), QStringLiteral("-pubout")});
        const Saida doCertificado =
            Openssl({QStringLiteral("x509"), QStringLiteral("-in"), extraido,
                     QStringLiteral("-noout"), QStringLiteral("-pubkey")});
        // Two failed extractions would both be empty and compare equal, so an empty key is ruled
        // out first.
        EXPECT_FALSE(publica(daChave.texto).isEmpty()) << daChave.texto.toStdString();
        EXPECT_EQ(publica(daChave.texto), publica(doCertificado.texto));

        // Checks the chain up to the test CA, the dates and that the certificate may be used as a
        // TLS client.
        const Saida verificacao =
            Openssl({QStringLiteral("verify"), QStringLiteral("-CAfile"), arquivos.ac,
                     QStringLiteral("-purpose"), QStringLiteral("sslclient"), extraido});
        EXPECT_TRUE(verificacao.texto.contains(caso.verificacao))
            << verificacao.texto.toStdString();
        // The text and the exit code must agree: zero for the valid cases, something else for the
        // expired one.
        EXPECT_EQ(verificacao.codigo == 0, caso.verificacao == QStringLiteral(": OK"));
    }
}

TEST(CertificadoTeste, SenhaErradaNaoAbreOPkcs12) {
    AcTeste ac;
    QTemporaryDir pasta;
    const ArquivosCertificado arquivos = ac.emiteA1().gravaEm(pasta.path(), SenhaPfx);
    // With -noout openssl prints no keys or certificates, but it still checks the MAC, which is
    // computed from the password; a wrong one is refused at that point.
    const Saida saida = Openssl({QStringLiteral("pkcs12"), QStringLiteral("-in"), arquivos.pkcs12,
                                 QStringLiteral("-passin"), QStringLiteral("pass:senha errada"),
                                 QStringLiteral("-noout")});
    EXPECT_NE(saida.codigo, 0);
    EXPECT_TRUE(saida.texto.contains(QStringLiteral("Mac verify error: invalid password?")))
        << saida.texto.toStdString();
}
