// The receipt's mail to its customer and the accountant's package, through a
// real SMTP server on 127.0.0.1.
#include "Func.h"
#include "MundoGerenciador.h"
#include "ServidorSmtpFalso.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UECF.h"
#include "UFisConversaoEvento.h"
#include "UFisNFeWSInutilizacao.h"
#include "UFisNFeWebServices.h"
#include "ULog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tuple>

using teste::MundoGerenciador;
using teste::NotaTeste;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using velk::teste::RoteiroModal;
using velk::teste::ServidorSmtpFalso;

namespace {

// The account and password go both to the fake server and into PARAMETROS, so a login can only
// match when the program reads back what ConfiguraSmtp stored. The password is also the text that
// the log and message boxes are searched for.
const QString kConta = QStringLiteral("nfce@mercado.teste");
const QString kSenha = QStringLiteral("Senha-do-SMTP-9981");

// Returns an empty array when the file can't be opened, so a missing file looks the same as an
// empty one to the caller.
QByteArray Le(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing folders first, as the paths used here lie deep in the program's own tree. The
// ASSERT needs a void function, and on failure it returns from this helper only: the calling test
// goes on with a failure recorded.
void Grava(const QString& arquivo, const QByteArray& dados) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << arquivo.toStdString();
    f.write(dados);
}

// Blocks for up to two minutes and returns standard output alone. The exit code and error output
// aren't looked at, so a tool that is absent or fails shows up as empty or short text in the
// caller's own check.
QString Executa(const QString& programa, const QStringList& args) {
    QProcess p;
    p.start(programa, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The company's SMTP settings pointed at the fake server, its CA trusted.
void ConfiguraSmtp(MundoGerenciador& m, const ServidorSmtpFalso& s, bool ssl = false) {
    // The server must already exist, because its port is written here. The stored password is the
    // scrambled one, with each apostrophe doubled to stay inside the SQL literal. The account,
    // password and SSL flag go through one arg() call, which fills %2 to %4 in a single pass, so a
    // percent sign in the scrambled text can't be taken for a marker.
    m.sql(QStringLiteral("UPDATE PARAMETROS SET SERVIDOR_SMTP = '127.0.0.1', PORTA_SMTP = '%1', "
                         "USUARIO_SMTP = '%2', SENHA_SMTP = '%3', SMTP_CONEXAO_SEGURA_TLS = 'S', "
                         "SMTP_CONEXAO_SEGURA_SSL = '%4';")
              .arg(s.porta())
              .arg(kConta, EmbaralhaSenha(kSenha).replace(u'\'', QStringLiteral("''")),
                   ssl ? QStringLiteral("S") : QStringLiteral("N")));
    // The installation's extra authorities serve the mail and the tax
    // authority alike: one file with both test authorities.
    const QString acs = velk::RaizVelk() + QStringLiteral("/etc/ac-extra.pem");
    {
        // The inner block closes the bundle before its path is put in the settings, so the
        // authorities are fully on disk for whoever loads them.
        QFile bundle(acs);
        ASSERT_TRUE(bundle.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The line break after each certificate keeps the END line of one from running into the
        // BEGIN line of the next when a file has no final newline.
        for (const QString& pem : {s.caminhoAc(), m.emissao().sefaz().caminhoAc()}) {
            QFile f(pem);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << pem.toStdString();
            bundle.write(f.readAll());
            bundle.write("\n");
        }
    }
    // Appending keeps the settings already in velk.ini. ConsumidorPadrao gets the same address
    // that NFCeAoCliente later gives to client 1, which makes that address a placeholder and not a
    // destination.
    QFile ini(velk::RaizVelk() + QStringLiteral("/etc/velk.ini"));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(
        QStringLiteral("[Servicos]\nACExtra=%1\n[Email]\nConsumidorPadrao=consumidor@velk.teste\n")
            .arg(acs)
            .toUtf8());
}

// Names in the ZIP file, read by Python's own zip reader.
QStringList Conteudo(const QString& zip) {
    // Folder entries are left out, so callers compare file names only, each with its path inside
    // the ZIP file.
    return Executa(
               QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys,zipfile\nfor n in sorted(zipfile.ZipFile(sys.argv[1])."
                               "namelist()):\n  if not n.endswith('/'): print(n)"),
                zip})
        .split(u'\n', Qt::SkipEmptyParts);
}

// The member travels as base64 because Executa decodes the output as UTF-8, which would damage raw
// bytes such as the Latin-1 text in the INUTILIZADAS notes. An absent member gives an empty array.
QByteArray Membro(const QString& zip, const QString& nome) {
    return QByteArray::fromBase64(
        Executa(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys,zipfile,base64\nprint(base64.b64encode(zipfile.ZipFile("
                                "sys.argv[1]).read(sys.argv[2])).decode())"),
                 zip, nome})
            .trimmed()
            .toLatin1());
}

} // namespace

// The customer's mail: subject, body, the XML byte for byte and the PDF of
// the receipt; the next mail carries only its own recipient and files.
TEST(GerenciadorEmail, NFCeAoCliente) {
    MundoGerenciador m;
    ServidorSmtpFalso s(ServidorSmtpFalso::Modo::StartTls, kConta, kSenha);
    ConfiguraSmtp(m, s);
    const int venda = m.emissao().VendaPadrao();
    // The sale is really issued, against the fake tax authority, so the key, number and XML read
    // below are the ones the program itself stored. The rest of the test compares the mail with
    // them.
    ASSERT_TRUE(EmiteNFCe(venda, false));
    const int numero = m.emissao().coluna(venda, QStringLiteral("NFCE_NUM")).toInt();
    // Trimmed because the key becomes part of the expected file names, where padding from the
    // column would break the comparison.
    const QString chave =
        m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
    const QByteArray xml = m.emissao().coluna(venda, QStringLiteral("ARQ_XML")).toByteArray();
    // The sale now names a client with an address of its own, while client 1 gets the placeholder
    // address for the second half of the test. Both are set before the window opens and searches.
    m.sql(QStringLiteral(
              "UPDATE VENDAS SET R04_NOME_CLIENTE = 'ANA PAULA RODRIGUES' WHERE COD_VEN = %1;"
              "UPDATE CLIENTE SET EMAIL_CLI = 'consumidor@velk.teste' WHERE COD_CLI = 1;")
              .arg(venda));
    auto f = m.Abre();
    f->ui.txt_busca->setText(QString::number(numero));
    f->BtnOkClick();
    ASSERT_EQ(f->QNFce.rowCount(), 1);
    // Kept to prove that making the PDF for the mail leaves the configured PDF folder as it was.
    const QString pastaPDF = DM->DANFce.PathPDF();
    {
        // The answer is queued before the click, since a modal box holds click() until it is
        // closed. One answer is enough here: the address is on file, so only the success message
        // appears.
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_enviar_xml->click();
    }
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].texto,
              QStringLiteral("NFC-e enviada com sucesso para:\r\rana.rodrigues@example.com"));
    EXPECT_EQ(DM->DANFce.PathPDF(), pastaPDF);
    auto mensagens = s.mensagens();
    ASSERT_EQ(mensagens.size(), 1);
    // A reference into the list held by mensagens. That variable is assigned again after the
    // second mail, so msg must not be used beyond that point.
    const auto& msg = mensagens[0];
    EXPECT_EQ(msg.destinatarios, QStringList{QStringLiteral("ana.rodrigues@example.com")});
    EXPECT_EQ(msg.cabecalhos.value(QStringLiteral("Subject")),
              QStringLiteral("NFC-e nº: %1, Emissor: MERCADO BOM PRECO LTDA").arg(numero));
    EXPECT_EQ(
        msg.cabecalhos.value(QStringLiteral("From")),
        QStringLiteral("\"MERCADO BOM PRECO LTDA - NFC-e - VELK SISTEMAS\" <nfce@mercado.teste>"));
    // The checks below go by position: plain text, HTML, XML, PDF. The count is asserted first
    // because indexing past the end would crash the test.
    ASSERT_EQ(msg.partes.size(), 4);
    EXPECT_EQ(msg.partes[0].conteudo,
              (QStringLiteral("PDF ") + chave + QStringLiteral("-nfe.pdf")).toLatin1());
    EXPECT_EQ(msg.partes[1].tipo, QStringLiteral("text/html"));
    EXPECT_EQ(msg.partes[1].charset, QStringLiteral("iso-8859-1"));
    // Decoded as Latin-1, the charset the part declares, then turned into UTF-8 by toStdString, so
    // that the accented greeting matches the literal in this source.
    const QString html = QString::fromLatin1(msg.partes[1].conteudo);
    EXPECT_THAT(html.toStdString(), HasSubstr("<h4>Olá, segue anexo sua NFC-e! </h4>\r\n"));
    EXPECT_THAT(html.toStdString(), HasSubstr("charset=ISO-8859-1"));
    EXPECT_EQ(msg.partes[2].nomeArquivo, chave + QStringLiteral("-nfe.xml"));
    EXPECT_EQ(msg.partes[2].disposicao, QStringLiteral("inline"));
    // Compared as bytes with the database column: a signed XML loses its valid signature if its
    // signed content is altered on the way.
    EXPECT_EQ(msg.partes[2].conteudo, xml);
    EXPECT_EQ(msg.partes[3].nomeArquivo, chave + QStringLiteral("-nfe.pdf"));
    QTemporaryDir pasta;
    const QString pdf = pasta.path() + QStringLiteral("/recibo.pdf");
    Grava(pdf, msg.partes[3].conteudo);
    // The "-" sends the text to standard output. Spaces are removed because the receipt may print
    // the key in groups of digits, while chave has none.
    QString textoPdf = Executa(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_THAT(textoPdf.remove(u' ').toStdString(), HasSubstr(chave.toStdString()));
    // Rendering the page and decoding its code with zbarimg proves that the code can be scanned
    // and carries this receipt's key, which the text check above can't show. pdftoppm adds the
    // page number to the prefix, hence the search for pagina*.png.
    Executa(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"), pdf,
             pasta.path() + QStringLiteral("/pagina")});
    const QStringList paginas = QDir(pasta.path()).entryList({QStringLiteral("pagina*.png")});
    ASSERT_FALSE(paginas.isEmpty());
    EXPECT_THAT(Executa(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"),
                                                    pasta.path() + u'/' + paginas.first()})
                    .toStdString(),
                HasSubstr(chave.toStdString()));

    // The walk-in client's placeholder is no destination: the address is asked.
    m.sql(QStringLiteral(
              "UPDATE VENDAS SET R04_NOME_CLIENTE = 'VENDA AO CONSUMIDOR' WHERE COD_VEN = %1;")
              .arg(venda));
    // Searches again after the UPDATE, with the number still in the search box, so that the grid
    // row carries the new client name.
    f->BtnOkClick();
    m.vistas.clear();
    {
        RoteiroModal roteiro;
        // Two boxes are expected this time, answered in order: the address question, then the
        // result message.
        m.Responde(roteiro, true, QStringLiteral("outro@exemplo.teste"));
        m.Responde(roteiro);
        f->ui.cmd_enviar_xml->click();
    }
    ASSERT_EQ(m.vistas.size(), 2);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Enviar e-mail"));
    EXPECT_EQ(m.vistas[0].texto,
              QStringLiteral("Cliente sem e-mail cadastrado! Informe um e-mail de destino:"));
    mensagens = s.mensagens();
    // The server's list grows over the whole test, so the second mail is at index 1. Its single
    // recipient and four parts show that neither the first address nor the first attachments were
    // carried over.
    ASSERT_EQ(mensagens.size(), 2);
    EXPECT_EQ(mensagens[1].destinatarios, QStringList{QStringLiteral("outro@exemplo.teste")});
    EXPECT_EQ(mensagens[1].partes.size(), 4);
    s.guardaEm(velk::teste::PastaSaidaTeste(QStringLiteral("mail")),
               QStringLiteral("nfce-cliente"));
    // The password went to the server only.
    EXPECT_THAT(QString::fromUtf8(Le(velk::ArquivoLog())).toStdString(),
                Not(HasSubstr(kSenha.toStdString())));
}

// A server that cannot protect the login never gets it; the failure is shown
// and logged without the password; a receipt not authorised is refused.
TEST(GerenciadorEmail, ServidorSemStartTlsNaoVeOLogin) {
    MundoGerenciador m;
    ServidorSmtpFalso s(ServidorSmtpFalso::Modo::SemTls, kConta, kSenha);
    ConfiguraSmtp(m, s);
    // These receipts are put straight into the database without being issued. Number 55 has an XML
    // and counts as authorised; 56 is marked offline, which makes it the one to be refused.
    NotaTeste n;
    n.numero = 55;
    n.nome = QStringLiteral("ANA PAULA RODRIGUES");
    n.xml = "<nfeProc/>";
    m.Nota(n);
    NotaTeste off;
    off.numero = 56;
    off.offline = 1;
    m.Nota(off);
    auto f = m.Abre();
    // The refusal is tried first. Its single box shows that the program stopped at the receipt's
    // state and never got as far as a mail error.
    MundoGerenciador::Seleciona(*f, 56);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_enviar_xml->click();
    }
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].texto,
              QStringLiteral("Só e possível enviar NFC-e Autorizada, verifique!"));
    MundoGerenciador::Seleciona(*f, 55);
    m.vistas.clear();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_enviar_xml->click();
    }
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Gerenciamento de NFC-e 1271"));
    EXPECT_THAT(m.vistas[0].texto.toStdString(), HasSubstr("Erro ao enviar e-mail:\r\r"));
    EXPECT_THAT(m.vistas[0].texto.toStdString(), Not(HasSubstr(kSenha.toStdString())));
    // An empty message list alone wouldn't prove that the login was kept back. AUTH is the SMTP
    // command that starts a login, and the password usually follows it in base64, so the test
    // looks for the command and not for the plain password.
    EXPECT_TRUE(s.mensagens().isEmpty());
    EXPECT_FALSE(s.eventos().join(u'\n').contains(QStringLiteral("AUTH")));
    const QString log = QString::fromUtf8(Le(velk::ArquivoLog()));
    EXPECT_THAT(log.toStdString(), HasSubstr("Erro ao enviar e-mail da NFC-e 55"));
    EXPECT_THAT(log.toStdString(), Not(HasSubstr(kSenha.toStdString())));
}

// A shop without mail settings is told so before any question, not that the
// customer's valid address is wrong: for a client with an address, one
// without, and the accountant's package (which is still made and kept).
TEST(GerenciadorEmail, SemConfiguracaoDeEmailDizOQueFalta) {
    const struct {
        const char* nome;
        QString cliente; // empty: the accountant's package
    } casos[] = {
        {"cliente com e-mail", QStringLiteral("ANA PAULA RODRIGUES")},
        {"cliente sem e-mail", QStringLiteral("CLIENTE SEM CADASTRO")},
        {"pacote do contador", QString()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A fresh world for each case, so that sales, settings and recorded boxes from one don't
        // reach the next.
        MundoGerenciador m;
        m.sql(QStringLiteral("UPDATE PARAMETROS SET SERVIDOR_SMTP = NULL, USUARIO_SMTP = NULL;"));
        NotaTeste n;
        n.numero = 57;
        // For the accountant's case the name stays at NotaTeste's default, since the package isn't
        // addressed to the client.
        n.nome = c.cliente.isEmpty() ? n.nome : c.cliente;
        // 20 March 2024 lies both in the month picked for the package and in the search period
        // that starts on 01/03/2024.
        n.dataVen = QDate(2024, 3, 20);
        n.dataAut = QDateTime(n.dataVen, QTime(11, 0));
        n.chave = MundoGerenciador::Chave(57);
        n.xml = "<nfeProc/>";
        m.Nota(n);
        // The accountant's package is built from the XML files on disk, so the receipt needs its
        // file as well as its row.
        Grava(TFrmGerenciador::ArquivoNFe(n.dataAut, n.chave), "<nfeProc>57</nfeProc>");
        auto f = m.Abre();
        QString esperado = velk::TFisMail::MensagemSemConfiguracao;
        {
            RoteiroModal roteiro;
            // A single answer is queued on purpose: had the program asked for an address before
            // reporting the missing settings, more than one box would be recorded and the size
            // check would fail.
            m.Responde(roteiro);
            if (c.cliente.isEmpty()) {
                f->ui.dtp_mes->setDate(QDate(2024, 3, 1));
                f->ui.cmd_enviar_xml_cont->click();
            } else {
                f->ui.Image2->click();
                // The start date is moved back so that the sale of March 2024 comes up in the
                // search and can be selected.
                f->ui.EdtDataIni->setText(QStringLiteral("01/03/2024"));
                f->BtnOkClick();
                MundoGerenciador::Seleciona(*f, 57);
                f->ui.cmd_enviar_xml->click();
            }
        }
        if (c.cliente.isEmpty()) {
            // After this fixed text the message holds only the package's path.
            // mid(esperado.size()) cuts that path out, and the file must exist: the package is
            // kept although it couldn't be mailed.
            esperado += QStringLiteral("\r\rPacote gravado em:\r");
            ASSERT_EQ(m.vistas.size(), 1);
            EXPECT_TRUE(m.vistas[0].texto.startsWith(esperado)) << m.vistas[0].texto.toStdString();
            EXPECT_TRUE(QFile::exists(m.vistas[0].texto.mid(esperado.size())))
                << m.vistas[0].texto.toStdString();
            continue;
        }
        ASSERT_EQ(m.vistas.size(), 1);
        EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Gerenciamento de NFC-e 1271"));
        EXPECT_EQ(m.vistas[0].texto, esperado);
    }
}

// The accountant's package of 03/2024: authorised, cancelled and voided
// receipts in their folders, mailed over SMTPS; unticked "Refazer copia"
// mails the package already made.
TEST(GerenciadorEmail, PacoteDoContador) {
    MundoGerenciador m;
    ServidorSmtpFalso s(ServidorSmtpFalso::Modo::Smtps, kConta, kSenha);
    ConfiguraSmtp(m, s, true);
    // Loads the receipt settings before anything below asks for a file path or voids a number, as
    // both work from that configuration.
    DM->ConfiguraNFCe();
    auto& arquivos = DM->NFCe.Configuracoes().Arquivos();
    const QDateTime aut(QDate(2024, 3, 20), QTime(11, 0));
    NotaTeste a;
    a.numero = 1280;
    a.dataVen = aut.date();
    a.dataAut = aut;
    a.chave = MundoGerenciador::Chave(1280);
    m.Nota(a);
    const QByteArray xml1 = "<nfeProc>autorizada 1280</nfeProc>";
    Grava(TFrmGerenciador::ArquivoNFe(aut, a.chave), xml1);
    // Copied from the authorised receipt, so both have the same date and only the number, key and
    // cancelled state differ. The package must therefore sort them by state.
    NotaTeste c = a;
    c.numero = 1281;
    c.chave = MundoGerenciador::Chave(1281);
    c.cancelada = QStringLiteral("S");
    c.status = QStringLiteral("Cancelada");
    c.cstat = 101;
    m.Nota(c);
    const QByteArray xml2 = "<nfeProc>cancelada 1281</nfeProc>";
    const QByteArray evento2 = "<procEventoNFe>110111</procEventoNFe>";
    Grava(TFrmGerenciador::ArquivoNFe(aut, c.chave), xml2);
    // The cancellation event is stored apart from the receipt, under the event folder for that
    // issuer and day. Its name is 110111, the key and 01, and the package must carry it under
    // CANCELADAS with the same name.
    Grava(velk::MapeiaCaminho(
              arquivos.GetPathEvento(velk::teCancelamento, CNPJEmitente, QString(), aut)) +
              QStringLiteral("/110111") + c.chave + QStringLiteral("01-procEventoNFe.xml"),
          evento2);
    // Voided: 1290 and 1291 at once (one proof, filed under the voiding's
    // own day), 1292 only in series 2, 1293 with no proof at all, 1294 only
    // in the other environment (the shop's trials) and 1295 only in 2023.
    QString provaFaixa;
    // Each tuple is series, first number, last number and year. The sales added later are the same
    // for all of these numbers, so only the proof's own series, year or environment can tell
    // whether it belongs to them.
    for (const auto& [serie, ini, fim, ano] :
         {std::tuple{1, 1290, 1291, 2024}, std::tuple{2, 1292, 1292, 2024},
          std::tuple{1, 1294, 1294, 2024}, std::tuple{1, 1295, 1295, 2023}}) {
        DM->NFCe.WebServices().Inutiliza(CNPJEmitente,
                                         QStringLiteral("Numeracao pulada pelo sistema"), ano, 65,
                                         serie, ini, fim);
        // Read right after each call, because it names the proof of the latest voiding and the
        // next turn replaces it.
        const QString prova = DM->NFCe.WebServices().Inutilizacao().NomeArquivo();
        if (ini == 1290)
            provaFaixa = prova;
        if (ini == 1294) {
            QByteArray xml = Le(prova);
            // Flips the environment inside the saved proof: a file with tpAmb 2 is rewritten with
            // 1, and the other way round. The file name stays the same, so the program has to read
            // the content to turn this proof down for 1294.
            const QByteArray aqui = xml.contains("<tpAmb>2</tpAmb>") ? "2" : "1";
            xml.replace("<tpAmb>" + aqui + "</tpAmb>",
                        QByteArray("<tpAmb>") + (aqui == "2" ? "1" : "2") + "</tpAmb>");
            Grava(prova, xml);
        }
    }
    // A voided sale also has cancelada set to "S", just like the cancelled one above. Only the
    // status text and cstat, 102 against 101, keep it out of CANCELADAS.
    NotaTeste v = a;
    v.cancelada = QStringLiteral("S");
    v.status = QStringLiteral("Inutilizada");
    v.cstat = 102;
    for (const int numero : {1290, 1291, 1292, 1293, 1294, 1295}) {
        v.numero = numero;
        v.chave = MundoGerenciador::Chave(numero);
        m.Nota(v);
    }
    // April is not in the package.
    NotaTeste abril = a;
    abril.numero = 1300;
    abril.chave = MundoGerenciador::Chave(1300);
    abril.dataVen = QDate(2024, 4, 1);
    abril.dataAut = QDateTime(QDate(2024, 4, 1), QTime(9, 0));
    m.Nota(abril);

    auto f = m.Abre();
    // The search box is left holding the April number on purpose. The package must go by the month
    // alone: a filter on 1300 would leave out every March receipt.
    f->ui.txt_busca->setText(QStringLiteral("1300"));
    f->ui.dtp_mes->setDate(QDate(2024, 3, 1));
    {
        RoteiroModal roteiro;
        // Three boxes in order: the address question, the confirmation, then the result. The
        // answers must be queued in that same order.
        m.Responde(roteiro, true, QStringLiteral("contador@escritorio.teste"));
        m.Responde(roteiro, true);
        m.Responde(roteiro);
        f->ui.cmd_enviar_xml_cont->click();
    }
    ASSERT_EQ(m.vistas.size(), 3);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Enviar e-mail"));
    EXPECT_EQ(m.vistas[1].texto,
              QStringLiteral("Confirma envio do(s) XML(s) para: contador@escritorio.teste?"));
    EXPECT_EQ(m.vistas[2].texto,
              QStringLiteral("XML(s) enviado(s) com sucesso para:\r\rcontador@escritorio.teste"));
    // Making the package also sets the window's own filters: the first of March picked above has
    // become a period ending on the month's last day, 31/03/2024.
    EXPECT_TRUE(f->ui.rb_aut->isChecked());
    EXPECT_EQ(f->ui.EdtDataFin->text(), QStringLiteral("31/03/2024"));

    const QString pastaPacote = velk::PastaPrograma() + QStringLiteral("XMLs/11222333000181");
    // The name joins the company name cut to ten characters with an underscore for the space
    // (MERCADO_BO), NFCe, the register and both ends of the period.
    const QString zip =
        pastaPacote + QStringLiteral("/XML_MERCADO_BONFCe_CX1-01-03-2024_31-03-2024.zip");
    ASSERT_TRUE(QFile::exists(zip));
    // The month's working folder must be gone once its content is in the ZIP file.
    EXPECT_FALSE(QDir(pastaPacote + QStringLiteral("/032024")).exists());
    // The matcher allows exactly these eight files, so the April receipt or a duplicate would fail
    // it. Numbers 1290 and 1291 share one proof and get no note; 1292 to 1295 have no proof that
    // fits, and each gets a text note in its place.
    EXPECT_THAT(
        Conteudo(zip),
        UnorderedElementsAre(a.chave + QStringLiteral("-nfe.xml"),
                             QStringLiteral("CANCELADAS/110111") + c.chave +
                                 QStringLiteral("01-procEventoNFe.xml"),
                             QStringLiteral("CANCELADAS/") + c.chave + QStringLiteral("-nfe.xml"),
                             QStringLiteral("INUTILIZADAS/") + QFileInfo(provaFaixa).fileName(),
                             QStringLiteral("INUTILIZADAS/") + MundoGerenciador::Chave(1292) +
                                 QStringLiteral("-procInutNFe.txt"),
                             QStringLiteral("INUTILIZADAS/") + MundoGerenciador::Chave(1293) +
                                 QStringLiteral("-procInutNFe.txt"),
                             QStringLiteral("INUTILIZADAS/") + MundoGerenciador::Chave(1294) +
                                 QStringLiteral("-procInutNFe.txt"),
                             QStringLiteral("INUTILIZADAS/") + MundoGerenciador::Chave(1295) +
                                 QStringLiteral("-procInutNFe.txt")));
    EXPECT_EQ(Membro(zip, a.chave + QStringLiteral("-nfe.xml")), xml1);
    EXPECT_EQ(Membro(zip, QStringLiteral("INUTILIZADAS/") + QFileInfo(provaFaixa).fileName()),
              Le(provaFaixa));
    // The ending reads as series 001, then first number 000001290 and last number 000001291, each
    // padded to nine digits. It confirms that one file covers the range.
    EXPECT_TRUE(provaFaixa.endsWith(QStringLiteral("001000001290000001291-procInutNFe.xml")))
        << provaFaixa.toStdString();
    // The note is Latin-1 with a Windows line ending: \xea is the single byte for the accented e,
    // where UTF-8 would need two.
    EXPECT_EQ(Membro(zip, QStringLiteral("INUTILIZADAS/") + MundoGerenciador::Chave(1293) +
                              QStringLiteral("-procInutNFe.txt")),
              QByteArray("Sequ\xea"
                         "ncia 1293 inutilizada sem gerar NFC-e/XML\r\n"));
    auto mensagens = s.mensagens();
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0].cabecalhos.value(QStringLiteral("Subject")),
              QStringLiteral("MERCADO BOM PRECO LTDA (XML NFC-e CAIXA 1)"));
    EXPECT_EQ(mensagens[0].cabecalhos.value(QStringLiteral("Reply-To")),
              QStringLiteral("<nfce@mercado.teste>"));
    EXPECT_EQ(mensagens[0].destinatarios, QStringList{QStringLiteral("contador@escritorio.teste")});
    // Plain text, HTML and the ZIP file, in that order.
    ASSERT_EQ(mensagens[0].partes.size(), 3);
    EXPECT_TRUE(QString::fromLatin1(mensagens[0].partes[1].conteudo)
                    .contains(QStringLiteral("<h3>PERÍODO: 01/03/2024 à 31/03/2024.</h3>")));
    EXPECT_EQ(mensagens[0].partes[2].conteudo, Le(zip));
    // Kept in memory, because the second sending could overwrite the file it has to be compared
    // with.
    const QByteArray pacote = Le(zip);

    // Unticked "Refazer copia": the package already made goes as it is.
    QFile::remove(TFrmGerenciador::ArquivoNFe(aut, a.chave));
    f->ui.chk_renew->setChecked(false);
    m.vistas.clear();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro, true, QStringLiteral("contador@escritorio.teste"));
        m.Responde(roteiro, true);
        m.Responde(roteiro);
        f->ui.cmd_enviar_xml_cont->click();
    }
    ASSERT_EQ(m.vistas.size(), 3);
    mensagens = s.mensagens();
    ASSERT_EQ(mensagens.size(), 2);
    EXPECT_EQ(mensagens[1].partes[2].conteudo, pacote);
    EXPECT_EQ(Le(zip), pacote);
    s.guardaEm(velk::teste::PastaSaidaTeste(QStringLiteral("mail")),
               QStringLiteral("pacote-contador"));

    // "Gerar PDF" always remakes the package.
    f->ui.chk_gera_pdf->click();
    EXPECT_TRUE(f->ui.chk_renew->isChecked());
    EXPECT_FALSE(f->ui.chk_renew->isEnabled());
    f->ui.chk_gera_pdf->click();
    EXPECT_FALSE(f->ui.chk_renew->isChecked());
    EXPECT_TRUE(f->ui.chk_renew->isEnabled());
}
