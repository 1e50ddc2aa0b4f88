// The NFC-e QR code in its three versions and the consultation address.
#include "UFisNFeQRCode.h"
#include "CertificadoTeste.h"
#include "UFisCampo.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk;

namespace {

// The test CSC of the published QR-code examples (identifier 1).
const QString CSCTeste = QStringLiteral("SEU-CODIGO-CSC-CONTRIBUINTE-36-CARACTERES");

// The result of DeTextoXml is dereferenced unchecked, so texto has to be an amount it can parse,
// with a point as the decimal separator, as in "60.90".
Currency Valor(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// Builds the smallest note the QR code needs. The state comes from the first two digits of chave,
// so "3514..." gives cUF 35 and the key alone decides which state's address is used. The recipient
// stays empty until a test fills it in.
TNFe Nota(const QString& chave, TFisTipoAmbiente ambiente = taProducao) {
    TNFe nota;
    nota.infNFe.ID = QStringLiteral("NFe") + chave;
    nota.infNFe.Versao = 4.0;
    nota.Ide.cUF = chave.left(2).toInt();
    nota.Ide.tpAmb = ambiente;
    // The day of this date enters the offline text of version 2 as "18", and version 1 carries the
    // whole date in hex, so changing it breaks the expected texts below.
    nota.Ide.dEmi = DataHoraParaDias(QDateTime(QDate(2014, 3, 18), QTime(10, 55, 33)));
    nota.Total.ICMSTot.vNF = Valor("60.90");
    nota.Total.ICMSTot.vICMS = Valor("12.75");
    // The digest is set by hand because the note is never signed here; the same literal is
    // repeated, hex-encoded, in the expected results.
    nota.signature.SetDigestValue(QStringLiteral("yzGYhUx1/XYYzksWB+fPR3Qc50c="));
    return nota;
}

// An NFC-e component with the test CSC, identifier 1.
class ComponenteQR {
public:
    explicit ComponenteQR(TpcnVersaoQrCode versao) {
        nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
        nfe.Configuracoes().Geral().SetVersaoQRCode(versao);
        // The identifier is given without padding: version 1 writes it as 000001, while version 2
        // writes it as 1.
        nfe.Configuracoes().Geral().SetIdCSC(QStringLiteral("1"));
        nfe.Configuracoes().Geral().SetCSC(CSCTeste);
    }
    // Reads the expected address from the component's own parameters, so tests that use it check
    // what follows the address and not the address itself. versao is the QR code version (1.00,
    // 2.00 or 3.00), not the note layout.
    QString Base(int cUF, TFisTipoAmbiente amb, double versao) {
        return nfe.LerURLDeParams(QStringLiteral("NFCe"), CodigoUFParaSigla(cUF), amb,
                                  QStringLiteral("URL-QRCode"), versao);
    }
    TFisNFe nfe;
};

// Returns the message of the EFisDFeException thrown by acao, or an empty text when nothing is
// thrown, so comparing with an expected message also fails if the error is missing. Other
// exception types pass through and fail the test.
QString Erro(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EFisDFeException& e) {
        return e.Mensagem();
    }
    return {};
}

// Compared as a whole with the message thrown, so a change of wording in the component has to be
// repeated here.
const QString ErroSemCSC = QStringLiteral(
    "CSC não informado nas configurações: o QR Code da NFC-e (versões 1 e 2) precisa do "
    "identificador e do código CSC fornecidos pela SEFAZ.");

// Each row holds the text to hash, with the CSC already at its end, and then the expected hash. An
// unreadable resource gives an empty list, so callers have to check that they got rows, or their
// loops would pass without testing anything.
QList<QStringList> Vetores() {
    QFile arquivo(QStringLiteral(":/teste-servicos/qrcode_hash.csv"));
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> linhas;
    // mid(1) drops the header row, and skipping empty parts keeps a final line break from adding
    // an empty row. The split on commas knows no quoting, so the texts in the file can't contain a
    // comma.
    for (const QString& linha :
         QString::fromUtf8(arquivo.readAll()).split(u'\n', Qt::SkipEmptyParts).mid(1))
        linhas << linha.split(u',');
    return linhas;
}

} // namespace

TEST(QRCodeNFCe, HashDosVetoresPublicados) {
    const QList<QStringList> vetores = Vetores();
    ASSERT_EQ(vetores.size(), 3);
    // HashQRCode answers in upper case, so the expected hash is raised to upper case before
    // comparing.
    for (const QStringList& v : vetores)
        EXPECT_EQ(HashQRCode(v[0]), v[1].toUpper()) << v[0].toStdString();
}

TEST(QRCodeNFCe, Versao2OnlineIgualAosVetoresPublicados) {
    int conferidos = 0;
    for (const QStringList& v : Vetores()) {
        // A version 2 row reads key|2|environment|identifier+CSC, which gives four parts. The
        // version 1 row is a chain of name=value pairs without bars, so it stays in one part and
        // is skipped.
        const QStringList partes = v[0].split(u'|');
        if (partes.size() != 4 || partes[1] != u"2")
            continue;
        // Identifier and CSC are joined without a separator in the hashed text. In the address the
        // identifier stands alone between bars and the CSC does not appear.
        ASSERT_EQ(partes[3], QStringLiteral("1") + CSCTeste);
        const QString chave = partes[0];
        const TFisTipoAmbiente amb = partes[2] == u"1" ? taProducao : taHomologacao;
        ComponenteQR c(veqr200);
        const QString esperado = c.Base(28, amb, 2.00) + QStringLiteral("?p=") + chave + u'|' +
                                 QStringLiteral("2|") + partes[2] + QStringLiteral("|1|") + v[1];
        EXPECT_EQ(c.nfe.GetURLQRCode(Nota(chave, amb)), esperado);
        ++conferidos;
    }
    // Guards against a loop that skipped the rows: two of the three vectors are version 2.
    EXPECT_EQ(conferidos, 2);
    // The one the published example prints in full.
    ComponenteQR c(veqr200);
    // Here the hash is a literal, so this check doesn't depend on the resource file.
    EXPECT_TRUE(
        c.nfe
            .GetURLQRCode(
                Nota(QStringLiteral("28140300156225000131650110000151341562040824"), taHomologacao))
            .endsWith(QStringLiteral("?p=28140300156225000131650110000151341562040824|2|2|"
                                     "1|AAAC2CECE0A2182091DC4DDF52400ACE74C33ECC")));
}

TEST(QRCodeNFCe, Versao1IgualAoVetorPublicado) {
    // value() gives an empty list when the row is missing; the assertion after it then stops the
    // test before v[0] is indexed.
    const QStringList v = Vetores().value(2);
    ASSERT_TRUE(v.value(0).startsWith(QStringLiteral("chNFe=")));
    TDadosQRCode dados;
    dados.Chave = QStringLiteral("28140300156225000131650110000151341562040824");
    // The key starts with 28 while this field says 35: the builder takes the letter case of the
    // hex from cUF, not from the key.
    dados.cUF = 35; // a state that reads the hex texts in lower case, as the example has them
    dados.Ambiente = taProducao;
    dados.DataHoraEmissao = QDateTime(QDate(2014, 3, 18), QTime(10, 55, 33));
    dados.FusoHorario = QStringLiteral("-03:00");
    dados.Destinatario = QStringLiteral("13017959000181");
    dados.vNF = Valor("60.90");
    dados.vICMS = Valor("12.75");
    dados.DigestValue = QStringLiteral("yzGYhUx1/XYYzksWB+fPR3Qc50c=");
    // The row ends with the CSC because that is what gets hashed. Cutting it off leaves the
    // parameters that may appear in the address, which the hash then follows.
    const QString parametros = v[0].left(v[0].size() - CSCTeste.size());
    EXPECT_EQ(MontarQRCodeV1(QStringLiteral("https://qr.exemplo/consulta"), dados,
                             QStringLiteral("1"), CSCTeste),
              QStringLiteral("https://qr.exemplo/consulta?") + parametros +
                  QStringLiteral("&cHashQRCode=") + v[1].toUpper());
    // An address that already has a query is continued with "&" instead of a second "?".
    EXPECT_TRUE(MontarQRCodeV1(QStringLiteral("https://qr.exemplo/c?x=1"), dados,
                               QStringLiteral("1"), CSCTeste)
                    .startsWith(QStringLiteral("https://qr.exemplo/c?x=1&chNFe=")));
}

TEST(QRCodeNFCe, Versao1PeloComponente) {
    ComponenteQR c(veqr000);
    // The expected dhEmi has the fixed offset -03:00, so the detection mode is set explicitly
    // rather than left at its default.
    c.nfe.Configuracoes().WebServices().TimeZoneConf().ModoDeteccao = tzPCN;
    TNFe nota = Nota(QStringLiteral("35140300156225000131650110000151341562040820"));
    const QString semDestinatario = c.nfe.GetURLQRCode(nota);
    EXPECT_TRUE(semDestinatario.startsWith(
        c.Base(35, taProducao, 1.00) +
        QStringLiteral("?chNFe=35140300156225000131650110000151341562040820&nVersao=100&tpAmb=1"
                       "&dhEmi=")))
        << semDestinatario.toStdString();
    // Without a recipient the parameter is left out altogether, not sent empty.
    EXPECT_FALSE(semDestinatario.contains(QStringLiteral("cDest")));
    // SP: date and digest in lower-case hex, the hash in upper case.
    EXPECT_TRUE(semDestinatario.contains(
        QStringLiteral("&dhEmi=") +
        QString::fromLatin1(QByteArray("2014-03-18T10:55:33-03:00").toHex())));
    EXPECT_TRUE(semDestinatario.contains(
        QStringLiteral("&digVal=") +
        QString::fromLatin1(QByteArray("yzGYhUx1/XYYzksWB+fPR3Qc50c=").toHex())));
    // Takes everything after the marker, so the length of 40 also shows that the hash is the last
    // parameter.
    const QString hash = semDestinatario.section(QStringLiteral("&cHashQRCode="), 1);
    EXPECT_EQ(hash.size(), 40);
    EXPECT_EQ(hash, hash.toUpper());
    EXPECT_TRUE(semDestinatario.contains(QStringLiteral("&cIdToken=000001&")));

    // With both documents filled in, the foreign identifier wins. Once it is cleared, the CPF goes
    // with its digits only: 123.456.789-09 becomes 12345678909.
    nota.Dest.idEstrangeiro = QStringLiteral("AB12345");
    nota.Dest.CNPJCPF = QStringLiteral("123.456.789-09");
    EXPECT_TRUE(c.nfe.GetURLQRCode(nota).contains(QStringLiteral("&cDest=AB12345&")));
    nota.Dest.idEstrangeiro.clear();
    EXPECT_TRUE(c.nfe.GetURLQRCode(nota).contains(QStringLiteral("&cDest=12345678909&")));

    // Another state: upper-case hex.
    ComponenteQR rs(veqr300);
    TNFe notaRS = Nota(QStringLiteral("43140300156225000131650110000151341562040820"));
    notaRS.infNFe.Versao = 3.10; // an earlier layout always gives version 1
    EXPECT_TRUE(rs.nfe.GetURLQRCode(notaRS).contains(
        QStringLiteral("&digVal=") +
        QString::fromLatin1(QByteArray("yzGYhUx1/XYYzksWB+fPR3Qc50c=").toHex().toUpper())));
}

TEST(QRCodeNFCe, EnderecoBaseDaVersaoUsada) {
    // Version 1 (a layout before 4.00, or 4.00 with version 0 or 1) takes the
    // address of version 1.00 where the state has one.
    const QString sp1 = QStringLiteral(
        "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx?");
    const QString sp1h = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/"
                                        "NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx?");
    const QString rs = QStringLiteral("https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?");
    // inicio is the expected address up to the point where the access key begins, so it covers
    // both the base address and the parameter style of the version used.
    struct Caso {
        int cUF;
        TFisTipoAmbiente ambiente;
        double leiaute;
        TpcnVersaoQrCode pedida;
        QString inicio;
    };
    // São Paulo has separate addresses for version 1 and version 2, while Rio Grande do Sul uses
    // one for both, and there only chNFe= or p= tells them apart. The 3.10 rows ask for version 2
    // or 3 and still expect version 1.
    const Caso casos[] = {
        {35, taProducao, 3.10, veqr300, sp1 + QStringLiteral("chNFe=")},
        {35, taHomologacao, 3.10, veqr200, sp1h + QStringLiteral("chNFe=")},
        {35, taProducao, 4.00, veqr000, sp1 + QStringLiteral("chNFe=")},
        {35, taProducao, 4.00, veqr100, sp1 + QStringLiteral("chNFe=")},
        {35, taProducao, 4.00, veqr200,
         QStringLiteral("https://www.nfce.fazenda.sp.gov.br/qrcode?p=")},
        {43, taProducao, 3.10, veqr300, rs + QStringLiteral("chNFe=")},
        {43, taProducao, 4.00, veqr200, rs + QStringLiteral("p=")},
    };
    for (const Caso& caso : casos) {
        ComponenteQR c(caso.pedida);
        c.nfe.Configuracoes().WebServices().TimeZoneConf().ModoDeteccao = tzPCN;
        // Two state digits plus this tail of 42 make the 44 digits of an access key.
        const QString chave = QString::number(caso.cUF) +
                              QStringLiteral("140300156225000131650110000151341562040820");
        TNFe nota = Nota(chave, caso.ambiente);
        nota.infNFe.Versao = caso.leiaute;
        const QString url = c.nfe.GetURLQRCode(nota);
        EXPECT_TRUE(url.startsWith(caso.inicio + chave))
            << caso.cUF << " " << caso.leiaute << " " << url.toStdString();
        // The QR code from single values takes the same address.
        const QString avulso = c.nfe.GetURLQRCode(
            caso.cUF, caso.ambiente, chave, {}, QDateTime(QDate(2014, 3, 18), QTime(10, 55, 33)),
            Valor("60.90"), Valor("12.75"), QStringLiteral("abc="), caso.leiaute);
        EXPECT_TRUE(avulso.startsWith(caso.inicio + chave))
            << caso.cUF << " " << caso.leiaute << " " << avulso.toStdString();
    }
}

TEST(QRCodeNFCe, Versao2OfflineLevaDiaTotalEDigest) {
    ComponenteQR c(veqr200);
    const QString chave = QStringLiteral("41140300156225000131650110000151349562040823");
    // The 35th digit, 9, is the emission type that marks the note as offline. The assertion comes
    // first because an online key would produce the shorter text without day, total and digest.
    ASSERT_TRUE(QRCodeOffline(chave));
    const QString url = c.nfe.GetURLQRCode(Nota(chave));
    // Key, version 2, environment 1, day 18, total 60.90 and the digest in hex, with a closing bar
    // so that the identifier can follow directly.
    const QString texto = chave + QStringLiteral("|2|1|18|60.90|") +
                          QString::fromLatin1(QByteArray("yzGYhUx1/XYYzksWB+fPR3Qc50c=").toHex()) +
                          u'|';
    // The same text is used twice: the address adds "1|" and the hash, while the hash is computed
    // over the text plus "1" and the CSC.
    EXPECT_EQ(url, c.Base(41, taProducao, 2.00) + QStringLiteral("?p=") + texto +
                       QStringLiteral("1|") + HashQRCode(texto + QStringLiteral("1") + CSCTeste));
}

TEST(QRCodeNFCe, Versao3OnlineSemHashNemCSC) {
    ComponenteQR c(veqr300);
    // Clearing the CSC shows that version 3 online doesn't need it: the result ends after key,
    // version and environment, as in key|3|2.
    c.nfe.Configuracoes().Geral().SetCSC({});
    const QString chave = QStringLiteral("31240512345678000195650010000001231123456780");
    EXPECT_EQ(c.nfe.GetURLQRCode(Nota(chave, taHomologacao)),
              QStringLiteral("https://portalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml"
                             "?p=") +
                  chave + QStringLiteral("|3|2"));
}

TEST(QRCodeNFCe, EnderecoQueJaTerminaComPNaoGanhaOutro) {
    ComponenteQR c(veqr200);
    // Replaces the production address of RS with one that already ends in "?p=". The key then has
    // to follow directly, without a second parameter name.
    c.nfe.Configuracoes().WebServices().SetParams(
        {QStringLiteral("[NFCe_RS_P]"), QStringLiteral("URL-QRCode=https://qr.exemplo/nfce?p=")});
    const QString chave = QStringLiteral("43240512345678000195650010000001231123456780");
    EXPECT_TRUE(c.nfe.GetURLQRCode(Nota(chave))
                    .startsWith(QStringLiteral("https://qr.exemplo/nfce?p=") + chave +
                                QStringLiteral("|2|1|1|")));
}

TEST(QRCodeNFCe, SemCSCVersoes1e2FalhamSemUsarChaveEmbutida) {
    for (TpcnVersaoQrCode versao : {veqr100, veqr200}) {
        ComponenteQR c(versao);
        // A CSC made up of spaces counts as missing.
        c.nfe.Configuracoes().Geral().SetCSC(QStringLiteral("   "));
        EXPECT_EQ(Erro([&] {
                      c.nfe.GetURLQRCode(
                          Nota(QStringLiteral("43240512345678000195650010000001231123456780")));
                  }),
                  ErroSemCSC)
            << versao;
        // The overload that takes single values has to refuse in the same way as the one that
        // takes the note.
        EXPECT_EQ(Erro([&] {
                      c.nfe.GetURLQRCode(
                          43, taProducao,
                          QStringLiteral("43240512345678000195650010000001231123456780"), {},
                          QDateTime::currentDateTime(), Valor("1.00"), Valor("0"),
                          QStringLiteral("abc="), 4.00);
                  }),
                  ErroSemCSC)
            << versao;
    }
}

TEST(QRCodeNFCe, VersaoAjustadaPeloLeiaute) {
    struct Caso {
        TpcnVersaoQrCode pedida;
        TpcnVersaoDF leiaute;
        TpcnVersaoQrCode resultado;
    };
    // At layout 4.00 only veqr000 changes, rising to veqr100. Older layouts give veqr000 whatever
    // was asked for, so asking for version 3 with ve310 ends in veqr000.
    const Caso casos[] = {
        {veqr000, ve400, veqr100}, {veqr100, ve400, veqr100}, {veqr200, ve400, veqr200},
        {veqr300, ve400, veqr300}, {veqr300, ve310, veqr000}, {veqr200, ve200, veqr000},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TFisNFe::AjustarVersaoQRCode(c.pedida, c.leiaute), c.resultado)
            << c.pedida << " " << c.leiaute;
}

TEST(QRCodeNFCe, QRCodeDeValoresAvulsosComODigitoDaVersao) {
    ComponenteQR c(veqr300);
    const QString chave = QStringLiteral("43240512345678000195650010000001231123456780");
    const QString texto = chave + QStringLiteral("|3|2|");
    // The "NFe" prefix is accepted and removed from the key. Unlike version 3 built from a note,
    // this overload keeps the form of version 2 with identifier and hash, and only the version
    // digit becomes 3: key|3|2|1|hash.
    EXPECT_EQ(c.nfe.GetURLQRCode(43, taHomologacao, QStringLiteral("NFe") + chave, {},
                                 QDateTime::currentDateTime(), Valor("10.00"), Valor("0"),
                                 QStringLiteral("abc="), 4.00),
              c.Base(43, taHomologacao, 3.00) + QStringLiteral("?p=") + texto +
                  QStringLiteral("1|") + HashQRCode(texto + QStringLiteral("1") + CSCTeste));
}

// Version 3 offline: the text is signed with the certificate's private key.
class QRCodeV3Offline : public testing::Test {
protected:
    // The certificate files have to be written before the configuration points to them, and the
    // password must match the one used to write them. The CSC is cleared so that the signature is
    // shown to work without it.
    void SetUp() override {
        ASSERT_TRUE(pasta.isValid());
        arquivos = certificado.gravaEm(pasta.path(), QStringLiteral("senha-teste"));
        c.nfe.Configuracoes().Geral().SetSSLLib(libOpenSSL);
        c.nfe.Configuracoes().Certificados().SetArquivoPFX(arquivos.pkcs12);
        c.nfe.Configuracoes().Certificados().SetSenha("senha-teste");
        c.nfe.Configuracoes().Geral().SetCSC({});
    }

    // Verifies the signature with the certificate's public key through openssl.
    bool AssinaturaConfere(const QString& texto, const QString& assinatura) {
        const QString dados = pasta.filePath(QStringLiteral("dados.txt"));
        const QString sig = pasta.filePath(QStringLiteral("assinatura.bin"));
        const QString pub = pasta.filePath(QStringLiteral("publica.pem"));
        QFile f(dados);
        f.open(QIODevice::WriteOnly);
        f.write(texto.toLatin1());
        f.close();
        QFile s(sig);
        s.open(QIODevice::WriteOnly);
        // The address carries the signature in base64, but openssl expects the raw bytes in the
        // signature file.
        s.write(QByteArray::fromBase64(assinatura.toLatin1()));
        s.close();
        QProcess p;
        // The public key is first extracted from the certificate, because dgst -verify takes a key
        // file and not a certificate.
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("x509"), QStringLiteral("-in"), arquivos.certificado,
                 QStringLiteral("-pubkey"), QStringLiteral("-noout"), QStringLiteral("-out"), pub});
        if (!p.waitForFinished() || p.exitCode() != 0)
            return false;
        // The digest has to be the one used for signing, so this check also fixes SHA-1 as the
        // algorithm of the version 3 signature.
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("dgst"), QStringLiteral("-sha1"), QStringLiteral("-verify"), pub,
                 QStringLiteral("-signature"), sig, dados});
        if (!p.waitForFinished())
            return false;
        return p.exitCode() == 0 && p.readAllStandardOutput().contains("Verified OK");
    }

    QTemporaryDir pasta;
    teste::AcTeste ac;
    // Members are initialised in the order they are declared, so ac has to stay above certificado,
    // which it issues. pasta comes first and is therefore destroyed last, after the component that
    // uses its files.
    teste::CertificadoTeste certificado = ac.emiteA1();
    teste::ArquivosCertificado arquivos;
    ComponenteQR c{veqr300};
};

TEST_F(QRCodeV3Offline, AssinaturaConfereComAChavePublicaDoCertificado) {
    const QDateTime emissao(QDate(2024, 5, 7), QTime(9, 30, 0));
    // The 9 after the note number 123 is the emission type, which makes the key an offline one.
    const QString chave =
        MontarChaveAcesso(35, QStringLiteral("12345678000195"), 1, emissao, 123, 9, 12345678, 65);
    ASSERT_TRUE(QRCodeOffline(chave));
    // The first two fields go into the note; tipo and destinatario are what the QR code should
    // show for them.
    struct Caso {
        QString CNPJCPF, idEstrangeiro, tipo, destinatario;
    };
    // The type is 1 for a CNPJ, 2 for a CPF and 3 for a foreign identifier. With no recipient both
    // fields stay empty but keep their bars, so the text ends in 60.90||.
    const QList<Caso> casos = {
        // The schema takes 14 characters: a CPF goes padded with zeros.
        {QStringLiteral("123.456.789-09"),
         {},
         QStringLiteral("2"),
         QStringLiteral("00012345678909")},
        {QStringLiteral("12345678000195"),
         {},
         QStringLiteral("1"),
         QStringLiteral("12345678000195")},
        {{}, QStringLiteral("X99"), QStringLiteral("3"), QStringLiteral("X99")},
        {{}, {}, {}, {}},
    };
    for (const Caso& caso : casos) {
        TNFe nota = Nota(chave);
        // Replaces the date set by Nota so that it agrees with the key. Day 7 also shows that the
        // day is written with two digits, as 07.
        nota.Ide.dEmi = DataHoraParaDias(emissao);
        nota.Dest.CNPJCPF = caso.CNPJCPF;
        nota.Dest.idEstrangeiro = caso.idEstrangeiro;
        const QString url = c.nfe.GetURLQRCode(nota);
        const QString base = c.Base(35, taProducao, 3.00) + QStringLiteral("?p=");
        ASSERT_TRUE(url.startsWith(base)) << url.toStdString();
        const QString resto = url.mid(base.size());
        // Fields 0 to 6 (key, version, environment, day, total, type, recipient) are the signed
        // text, and the rest is the signature. Counting bars works with empty fields too, and
        // base64 contains no bar.
        const QString texto = resto.section(u'|', 0, 6);
        const QString assinatura = resto.section(u'|', 7);
        EXPECT_EQ(texto,
                  chave + QStringLiteral("|3|1|07|60.90|") + caso.tipo + u'|' + caso.destinatario);
        EXPECT_FALSE(assinatura.isEmpty());
        EXPECT_TRUE(AssinaturaConfere(texto, assinatura)) << url.toStdString();
        // One extra character must make the signature fail. The check above has already succeeded
        // with the same signature, so a false result here comes from the changed text.
        EXPECT_FALSE(AssinaturaConfere(texto + u'0', assinatura));
    }
}
