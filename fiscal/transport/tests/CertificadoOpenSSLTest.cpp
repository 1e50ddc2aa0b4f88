// The certificate back end on OpenSSL: PKCS#12 data, files and the certificate
// folder, and the data read from a certificate.
#include "SSLTeste.h"
#include "UCaminhos.h"
#include "UFisDFeOpenSSL.h"
#include "VelkTeste.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

using namespace velk;
using namespace velk::teste;

namespace {

QByteArray Der(X509* certificado) {
    unsigned char* der = nullptr;
    // With der still null, i2d_X509 allocates the buffer itself and returns its length;
    // OPENSSL_free has to release it.
    const int tamanho = i2d_X509(certificado, &der);
    // The constructor copies the bytes, which is why the OpenSSL buffer can be freed before
    // returning.
    QByteArray r(reinterpret_cast<const char*>(der), tamanho);
    OPENSSL_free(der);
    return r;
}

// The certificate with another subject, signed by its own key: the CNPJ or CPF
// is then only in the otherName of the subjectAltName.
QByteArray ComOutroNomeComum(const CertificadoTeste& certificado, const QString& nomeComum) {
    // Works on a deep copy, so the caller's certificate keeps its subject and can serve further
    // cases.
    X509* copia = X509_dup(certificado.x509());
    X509_NAME* nome = X509_NAME_new();
    // The first -1 takes the length from the terminating zero; the last two arguments append the
    // entry as a new component, so CN ends up after C.
    X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
    // Held in a variable because the call below reads through its pointer.
    const QByteArray cn = nomeComum.toUtf8();
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    // The certificate takes its own copy of the name, so this one is still ours to free.
    X509_set_subject_name(copia, nome);
    X509_NAME_free(nome);
    // The signature covers the subject, so signing comes after the new name is set and before the
    // DER is taken.
    X509_sign(copia, certificado.chave(), EVP_sha256());
    const QByteArray der = Der(copia);
    X509_free(copia);
    return der.toBase64();
}

// PKCS#12 as older tools write it: RC2-40 for the certificate, 3DES for the key.
QByteArray Pkcs12Legado(const CertificadoTeste& certificado, const QByteArray& senha) {
    // Key and certificate get separate algorithms, with 2048 rounds for the encryption and 1 for
    // the MAC. In OpenSSL 3, RC2-40 lives in the legacy provider, so this call needs that provider
    // loaded.
    PKCS12* p12 = PKCS12_create(senha.constData(), nullptr, certificado.chave(), certificado.x509(),
                                nullptr, NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                                NID_pbe_WithSHA1And40BitRC2_CBC, 2048, 1, 0);
    EXPECT_NE(p12, nullptr);
    unsigned char* der = nullptr;
    const int tamanho = i2d_PKCS12(p12, &der);
    QByteArray r(reinterpret_cast<const char*>(der), tamanho);
    OPENSSL_free(der);
    PKCS12_free(p12);
    return r;
}

// Drops the milliseconds, which a certificate's validity dates do not carry, so that a date taken
// from the clock can be compared with one read back.
QDateTime Segundos(const QDateTime& momento) {
    return QDateTime::fromSecsSinceEpoch(momento.toSecsSinceEpoch());
}

} // namespace

TEST(CertificadoOpenSSL, DadosDoCertificadoDaEmpresa) {
    OpcoesCertificado opcoes;
    // The first byte, 80, has its high bit set. A DER integer would then read as negative, so a 00
    // byte goes in front, giving the 0080AB01 expected below.
    opcoes.serial = QStringLiteral("80AB01");
    opcoes.validoDe = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    opcoes.validoAte = QDateTime(QDate(2035, 6, 7), QTime(8, 9, 10), QTimeZone::utc());
    AmbienteAssinatura a(opcoes);
    // Taken before anything is loaded and read again at the end: asking for the object does not
    // load the certificate, and loading must fill this same object.
    const TDadosCertificado& d = a.ssl.DadosCertificado();
    EXPECT_FALSE(a.ssl.CertificadoLido());
    // The first read of a field loads the certificate.
    EXPECT_EQ(a.ssl.CertCNPJ(), QStringLiteral("12345678000195"));
    EXPECT_TRUE(a.ssl.CertificadoLido());

    // The serial as the stores show it, with the leading zero of a positive number.
    EXPECT_EQ(a.ssl.CertNumeroSerie(), QStringLiteral("0080AB01"));
    EXPECT_EQ(a.ssl.CertRazaoSocial(), QStringLiteral("EMPRESA TESTE LTDA"));
    EXPECT_TRUE(
        a.ssl.CertSubjectName().endsWith(QStringLiteral("CN=EMPRESA TESTE LTDA:12345678000195")));
    EXPECT_TRUE(a.ssl.CertIssuerName().endsWith(QStringLiteral("CN=VELK Teste AC Raiz")));
    EXPECT_EQ(a.ssl.CertCertificadora(), QStringLiteral("VELK Teste AC Raiz"));
    // The options are in UTC while the component answers in local time, so the expected value is
    // converted first.
    EXPECT_EQ(a.ssl.CertDataVenc(), opcoes.validoAte.toLocalTime());
    EXPECT_EQ(a.ssl.CertDataVenc().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(d.DataInicioValidade(), opcoes.validoDe.toLocalTime());
    EXPECT_EQ(a.ssl.CertTipo(), tpcA1);
    const QByteArray der = Der(a.certificado.x509());
    EXPECT_EQ(d.DERBase64().toLatin1(), der.toBase64());
    // The thumbprint is the SHA-1 of the whole DER encoding, in upper-case hexadecimal without
    // separators.
    EXPECT_EQ(d.ThumbPrint().toLatin1(),
              QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex().toUpper());
}

// Where the holder's document comes from: the common name first, the
// ICP-Brasil otherName when the name has none.
TEST(CertificadoOpenSSL, DocumentoDoTitular) {
    AcTeste ac;
    OpcoesCertificado pessoa;
    pessoa.titular = TitularCertificado::Pessoa;
    pessoa.cpf = QStringLiteral("52998224725");
    OpcoesCertificado semDocumento;
    semDocumento.titular = TitularCertificado::SemDocumento;
    const CertificadoTeste empresa = ac.emiteA1();
    const CertificadoTeste daPessoa = ac.emiteA1(pessoa);
    // The cnpj column also holds the CPF of a person, since CNPJ() answers with either. In the
    // case ending in 00 the check digits are wrong (95 would be right), so the number comes from
    // the otherName, yet the name is still cut at the colon, leaving "EMPRESA".
    const struct {
        const char* caso;
        QByteArray x509Base64;
        const char* cnpj;
        const char* razaoSocial;
    } casos[] = {
        {"empresa", Der(empresa.x509()).toBase64(), "12345678000195", "EMPRESA TESTE LTDA"},
        {"empresa, CNPJ só no otherName",
         ComOutroNomeComum(empresa, QStringLiteral("EMPRESA TESTE LTDA")), "12345678000195",
         "EMPRESA TESTE LTDA"},
        {"pessoa", Der(daPessoa.x509()).toBase64(), "52998224725", "FULANO DE TAL"},
        {"pessoa, CPF só no otherName",
         ComOutroNomeComum(daPessoa, QStringLiteral("FULANO DE TAL")), "52998224725",
         "FULANO DE TAL"},
        {"nome comum com documento inválido",
         ComOutroNomeComum(empresa, QStringLiteral("EMPRESA:12345678000100")), "12345678000195",
         "EMPRESA"},
        {"sem documento", Der(ac.emiteA1(semDocumento).x509()).toBase64(), "",
         "EMPRESA TESTE LTDA"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // A new component for each case, so no field can be left over from the previous
        // certificate.
        TDFeSSL ssl;
        ssl.SetSSLCryptLib(cryOpenSSL);
        // Only the certificate is given here, as base64 DER: no private key and no password are
        // needed to read the holder's data.
        ASSERT_TRUE(ssl.CarregarCertificadoPublico(c.x509Base64));
        EXPECT_EQ(ssl.DadosCertificado().CNPJ(), QString::fromUtf8(c.cnpj));
        EXPECT_EQ(ssl.DadosCertificado().RazaoSocial(), QString::fromUtf8(c.razaoSocial));
    }
}

// A real ICP-Brasil certificate, as carried by a signed event.
TEST(CertificadoOpenSSL, CertificadoIcpBrasilDeUmDocumento) {
    const QByteArray xml = LeArquivo(PastaDados() + QStringLiteral("/evento-cce-assinado.xml"));
    // Captures the text of the first X509Certificate element, which is already the base64 the
    // component takes.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("<X509Certificate>([^<]*)</X509Certificate>"))
            .match(QString::fromUtf8(xml));
    ASSERT_TRUE(m.hasMatch());
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(cryOpenSSL);
    ASSERT_TRUE(ssl.CarregarCertificadoPublico(m.captured(1).toLatin1()));
    const TDadosCertificado& d = ssl.DadosCertificado();
    EXPECT_EQ(d.CNPJ(), QStringLiteral("11028793000173"));
    EXPECT_EQ(d.RazaoSocial(), QStringLiteral("DF TRANSPORTES E LOGISTICA EIRELI ME"));
    EXPECT_EQ(d.Certificadora(), QStringLiteral("AC DIGITALSIGN"));
    // Compared in UTC, so the machine's time zone cannot move the expiry to another day.
    EXPECT_EQ(d.DataVenc().toUTC().date(), QDate(2019, 3, 23));
    // Data that cannot be loaded as a certificate is answered with false, not with an exception.
    EXPECT_FALSE(ssl.CarregarCertificadoPublico("bm8gY2VydGlmaWNhdGU="));
}

TEST(CertificadoOpenSSL, SenhaErradaDizQueProvavelmenteASenhaEstaErrada) {
    AmbienteAssinatura a;
    // Replaces the environment's password while the PKCS#12 data stays, so the password is the
    // only thing wrong.
    a.ssl.SetSenha("senha errada");
    const QString erro = MensagemDe([&] { a.ssl.CarregarCertificado(); });
    EXPECT_TRUE(erro.startsWith(QStringLiteral(
        "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\r\n")))
        << erro.toStdString();
    // The fixed text above is 76 characters long, so more than 80 means that something was added
    // after it.
    EXPECT_GT(erro.size(), 80); // OpenSSL's own reason follows
    // A failed load leaves nothing half read: no certificate counts as loaded and its fields are
    // empty.
    EXPECT_FALSE(a.ssl.CertificadoLido());
    EXPECT_TRUE(a.ssl.DadosCertificado().NumeroSerie().isEmpty());
}

TEST(CertificadoOpenSSL, Pkcs12LegadoAbre) {
    AcTeste ac;
    const CertificadoTeste certificado = ac.emiteA1();
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(cryOpenSSL);
    ssl.SetSenha("1234");
    ssl.SetDadosPFX(Pkcs12Legado(certificado, "1234"));
    EXPECT_EQ(ssl.CertNumeroSerie(), certificado.serialHex());
    // 256 bytes is a 2048-bit RSA signature, where a plain SHA-1 digest would have 20. This shows
    // that the 3DES key was opened as well as the RC2 certificate.
    EXPECT_EQ(ssl.CalcHash(QByteArray("x"), dgstSHA1, outBinary, true).size(), 256);
}

TEST(CertificadoOpenSSL, ArquivoPFX) {
    AmbienteAssinatura a;
    QTemporaryDir pasta;
    const ArquivosCertificado arquivos =
        a.certificado.gravaEm(pasta.path(), QString::fromUtf8(kSenhaPfx));
    TDFeSSL& ssl = a.ssl;
    // From here the certificate has to come from the file, which was written with the password the
    // environment already uses.
    ssl.SetArquivoPFX(arquivos.pkcs12);
    ssl.CarregarCertificado();
    EXPECT_EQ(ssl.CertNumeroSerie(), a.certificado.serialHex());
    // The file's bytes became the PKCS#12 data.
    EXPECT_EQ(ssl.DadosPFX(), LeArquivo(arquivos.pkcs12));
    EXPECT_EQ(ssl.SSLCryptClass().CertPFXData(), LeArquivo(arquivos.pkcs12));

    // A path inside the temporary folder that was never written, so the load must stop at the
    // missing file.
    const QString falta = pasta.path() + QStringLiteral("/falta.pfx");
    ssl.SetArquivoPFX(falta);
    EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
              QStringLiteral("Arquivo: ") + falta + QStringLiteral(" não encontrado"));
    // The certificate loaded from the first file does not stay in use after the path changes and
    // the new load fails.
    EXPECT_FALSE(ssl.CertificadoLido());
}

// The certificate store is a folder of PKCS#12 files searched by serial number
// (by default "Certificados" in the program folder).
TEST(CertificadoOpenSSL, NumeroSerieNaPastaDeCertificados) {
    AcTeste ac;
    OpcoesCertificado outra;
    outra.cnpj = QStringLiteral("11222333000181");
    outra.serial = QStringLiteral("0AB1");
    OpcoesCertificado procurada;
    procurada.serial = QStringLiteral("0C2D3E");
    // The count of two readable certificates further down relies on this folder holding no other
    // readable PKCS#12 files.
    const QString pasta = MapeiaCaminho(QStringLiteral("Certificados"));
    ac.emiteA1(outra).gravaEm(pasta, QString::fromUtf8(kSenhaPfx), QStringLiteral("a"));
    const CertificadoTeste alvo = ac.emiteA1(procurada);
    alvo.gravaEm(pasta, QString::fromUtf8(kSenhaPfx), QStringLiteral("b"));
    // Written with another password, so the component cannot open c.pfx with the one it is given
    // below.
    ac.emiteA1().gravaEm(pasta, QStringLiteral("outra senha"), QStringLiteral("c"));

    TDFeSSL ssl;
    // The folder is searched under this choice too, and the file found is handed over as PKCS#12
    // data.
    ssl.SetSSLCryptLib(cryWinCrypt);
    ssl.SetSenha(kSenhaPfx);
    // Spaces and letter case are ignored in the search: this text matches the serial 0C2D3E.
    ssl.SetNumeroSerie(QStringLiteral(" 0c 2d 3e "));
    EXPECT_EQ(ssl.CertCNPJ(), QStringLiteral("12345678000195"));
    EXPECT_EQ(ssl.CertNumeroSerie(), QStringLiteral("0C2D3E"));
    EXPECT_EQ(ssl.SSLCryptClass().CertPFXData(), LeArquivo(pasta + QStringLiteral("/b.pfx")));
    // The same serial in another spelling keeps the certificate loaded.
    ssl.SetNumeroSerie(QStringLiteral("0C2D3E"));
    EXPECT_TRUE(ssl.CertificadoLido());

    ssl.LerCertificadosStore();
    // a.pfx and b.pfx are listed; c.pfx cannot be opened and is left out without an error.
    ASSERT_EQ(ssl.ListaCertificados().Count(), 2);
    EXPECT_EQ(ssl.ListaCertificados().Objects(0).NumeroSerie(), QStringLiteral("0AB1"));
    EXPECT_EQ(ssl.ListaCertificados().Objects(1).NumeroSerie(), QStringLiteral("0C2D3E"));

    // A serial the readable files do not carry, beside a file of another
    // password and a damaged one: those are named with the loader's reason,
    // since the wanted certificate may be one of them.
    {
        // The inner block closes the file on leaving, so its 100 bytes are on disk before the next
        // search reads the folder.
        QFile d(pasta + QStringLiteral("/d.pfx"));
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write(LeArquivo(pasta + QStringLiteral("/b.pfx")).left(100));
    }
    // As a number this equals 0C2D3E, but the leading zero counts: serials are matched as text, so
    // b.pfx is not taken.
    ssl.SetNumeroSerie(QStringLiteral("C2D3E"));
    const QString ilegivel = MensagemDe([&] { ssl.CarregarCertificado(); });
    const QStringList linhas = ilegivel.split(QStringLiteral("\r\n"));
    // One line for the serial and one for each unreadable file; a.pfx and b.pfx were read and
    // simply did not match, so they are not named.
    ASSERT_EQ(linhas.size(), 3) << ilegivel.toStdString();
    EXPECT_EQ(linhas[0],
              QStringLiteral("Certificado Série: \"C2D3E\", arquivo de certificado ilegível!"));
    EXPECT_TRUE(linhas[1].startsWith(QStringLiteral("c.pfx: error:"))) << ilegivel.toStdString();
    EXPECT_TRUE(linhas[2].startsWith(QStringLiteral("d.pfx: error:"))) << ilegivel.toStdString();
    EXPECT_FALSE(ssl.CertificadoLido());
    // Every file readable: the serial is simply not there.
    ASSERT_TRUE(QFile::remove(pasta + QStringLiteral("/c.pfx")));
    ASSERT_TRUE(QFile::remove(pasta + QStringLiteral("/d.pfx")));
    // Same serial and same component as before: only the removal of the two unreadable files
    // changes the message.
    EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
              QStringLiteral("Certificado Série: \"C2D3E\", não encontrado!"));
    EXPECT_FALSE(ssl.CertificadoLido());
    // The log names the serial and the folder searched, never the password.
    const QString log = TextoLog();
    EXPECT_TRUE(log.contains(
        QStringLiteral("Certificado Série: \"C2D3E\", não encontrado na pasta de certificados: ") +
        pasta))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QString::fromUtf8(kSenhaPfx)));
}

TEST(CertificadoOpenSSL, CertificadoVencidoMostraAValidade) {
    OpcoesCertificado vencido;
    vencido.validoDe = QDateTime::currentDateTimeUtc().addYears(-2);
    vencido.validoAte = QDateTime::currentDateTimeUtc().addDays(-3);
    AmbienteAssinatura a(vencido);
    // The expected date loses its milliseconds first, as the clock supplied them and the
    // certificate does not. Reading an expired certificate raises no error.
    EXPECT_EQ(a.ssl.CertDataVenc(), Segundos(vencido.validoAte).toLocalTime());
    EXPECT_LT(a.ssl.CertDataVenc(), QDateTime::currentDateTime());
}

TEST(CertificadoOpenSSL, VersaoEhADoOpenSSL) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(cryOpenSSL);
    // A cast to a reference throws if another back end is behind the component, which would end
    // the test here.
    auto& openssl = dynamic_cast<TDFeOpenSSL&>(ssl.SSLCryptClass());
    EXPECT_TRUE(openssl.Versao().startsWith(QStringLiteral("OpenSSL 3")));
    EXPECT_FALSE(openssl.OpenSSLOldVersion());
    // Choosing a certificate interactively is refused by this back end, with a message naming the
    // operation and the class.
    EXPECT_EQ(MensagemDe([&] { ssl.SelecionarCertificado(); }),
              QStringLiteral("\"SelecionarCertificado\" não suportado em: TDFeOpenSSL"));
}

// A certificate from an address keeps a local copy; the copy is used while it
// is far from expiry, or was renewed today, and downloaded again otherwise.
TEST(CertificadoOpenSSL, CopiaLocalDoCertificadoBaixado) {
    // A loopback address: the first two cases must not need it, and the third must fail on it.
    const QString endereco = QStringLiteral("https://127.0.0.1:1/certificado.pfx");
    // With 20 days left a two-day-old copy is used; with 10 days left only a copy written today
    // is. The limit therefore lies somewhere from 10 to 20 days.
    const struct {
        int diasRestantes;
        bool copiaDeHoje;
        bool baixa;
    } casos[] = {{20, false, false}, {10, true, false}, {10, false, true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.diasRestantes << " dias, de hoje: " << c.copiaDeHoje);
        OpcoesCertificado opcoes;
        opcoes.validoAte = QDateTime::currentDateTimeUtc().addDays(c.diasRestantes);
        AmbienteAssinatura a(opcoes);
        QTemporaryDir pasta;
        const QString copia =
            a.certificado.gravaEm(pasta.path(), QString::fromUtf8(kSenhaPfx)).pkcs12;
        if (!c.copiaDeHoje) {
            QFile arquivo(copia);
            // ReadWrite keeps the contents, where WriteOnly alone would empty the file; the file
            // has to be open for its time to be changed.
            ASSERT_TRUE(arquivo.open(QIODevice::ReadWrite));
            ASSERT_TRUE(arquivo.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                            QFileDevice::FileModificationTime));
        }
        a.ssl.SetURLPFX(endereco);
        // With an address also set, this path names the local copy instead of the certificate's
        // only source.
        a.ssl.SetArquivoPFX(copia);
        const QString erro = MensagemDe([&] { a.ssl.CarregarCertificado(); });
        if (c.baixa) {
            // No transport back end is chosen: the download fails with its HTTP code.
            EXPECT_EQ(erro, QStringLiteral("Http erro 0, baixando Certificado de ") + endereco);
            // The old copy is still valid and readable, but a failed download does not fall back
            // to it.
            EXPECT_FALSE(a.ssl.CertificadoLido());
        } else {
            // An empty message means the load raised nothing, so the address was not needed.
            EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
            EXPECT_EQ(a.ssl.CertNumeroSerie(), a.certificado.serialHex());
        }
    }
}
