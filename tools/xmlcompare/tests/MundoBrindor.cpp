/*
 * Builds the fixtures the tests run against: settings files, NFC-e documents on disk, and rows in
 * the test databases. EscreveNFCe turns a plain Nota into a filled TNFe, has the XML writer
 * produce the text and hands back the path; EscrevePastaDoDia and EscreveNFeDFe start from such
 * files and cut or wrap their text to get the related documents. The MundoBrindor constructor runs
 * in a fixed order, since Conf.ini needs the address of a back office that already exists and the
 * data module connects to that same address. The connected module is then published through the
 * global DM until the destructor clears it.
 */
#include "MundoBrindor.h"

#include "BancoTeste.h"
#include "UCaminhos.h"
#include "UFisCampo.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "USenhaHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace brindor::teste {

namespace {

// Creates missing parent folders and replaces any earlier content. The ASSERT needs a void
// function and leaves only this one: after a failed open the test is marked failed, but the caller
// carries on.
void Escreve(const QString& arquivo, const QByteArray& conteudo) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << arquivo.toStdString();
    f.write(conteudo);
}

velk::Currency Valor(const QString& t) {
    return velk::Currency::DeTextoXml(t).value();
}

} // namespace

// The master password is stored as its hash, while the database login goes in as plain text. The
// three values are filled by one arg call, so a percent sign inside one of them is not taken for a
// marker.
void EscreveInstalacao() {
    Escreve(velk::RaizVelk() + QStringLiteral("/etc/velk.ini"),
            QStringLiteral("[Banco]\nUsuario=%1\nSenha=%2\n[Seguranca]\nSenhaMestre=%3\n")
                .arg(velk::teste::UsuarioBancoTeste(), velk::teste::SenhaBancoTeste(),
                     GeraHashSenha(SenhaMestre))
                .toUtf8());
}

void EscreveConfIni(const QString& conteudo) {
    Escreve(velk::RaizVelk() + QStringLiteral("/c/Windows/Conf.ini"), conteudo.toUtf8());
}

// The parts must add up to 44 characters: 6 + 14 for the CNPJ + 5 + 9 + 1 + 9. Receipt 2 of the
// default shop gives 312401 11222333000181 65001 000000002 1 000000010. The last nine digits are
// fixed text, so keys differ only by CNPJ, number and emission type.
QString ChaveNFCe(int nNF, const QString& cnpj, int tpEmis) {
    return QStringLiteral("312401") + cnpj + QStringLiteral("65001") +
           QString::number(nNF).rightJustified(9, u'0') + QString::number(tpEmis) +
           QStringLiteral("000000010");
}

QString ChaveDoArquivo(const QString& arquivo) {
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
    const QByteArray xml = f.readAll();
    // The searched text is 7 characters long, hence the offset below that lands on the first of
    // the 44 digits. When it is absent the check records a failure and the value returned is
    // meaningless.
    const qsizetype id = xml.indexOf("Id=\"NFe");
    EXPECT_GE(id, 0) << arquivo.toStdString();
    return QString::fromLatin1(xml.mid(id + 7, 44));
}

QString EscreveNFCe(const QString& pasta, const Nota& n) {
    velk::TFisNFe componente;
    componente.Configuracoes().Geral().SetModeloDF(velk::moNFCe);
    velk::NotaFiscal& nota = componente.NotasFiscais().Add();
    velk::TNFe& nfe = nota.NFe();
    nfe.Ide.cUF = 31;
    nfe.Ide.modelo = 65;
    nfe.Ide.serie = 1;
    nfe.Ide.nNF = n.nNF;
    nfe.Ide.natOp = QStringLiteral("VENDA");
    nfe.Ide.dEmi = velk::DataHoraParaDias(n.autorizacao);
    // Only 9 selects offline; other values are written as normal emission.
    nfe.Ide.tpEmis = n.tpEmis == 9 ? velk::teOffLine : velk::teNormal;
    nfe.Emit.CNPJCPF = n.cnpj;
    nfe.Emit.xNome = n.nome;
    velk::Currency vProd, vDesc;
    for (const ItemNota& i : n.itens) {
        auto& item = nfe.Det.New();
        // Read after New has added the item, so numbering starts at 1, and the product code and
        // description follow from it.
        item.Prod.nItem = nfe.Det.Count();
        item.Prod.cProd = QString::number(item.Prod.nItem);
        item.Prod.xProd = QStringLiteral("PRODUTO ") + item.Prod.cProd;
        item.Prod.CFOP = i.cfop;
        item.Prod.qCom = velk::Currency::DeInteiro(1);
        item.Prod.vProd = Valor(i.vProd);
        item.Prod.vDesc = Valor(i.vDesc);
        vProd += item.Prod.vProd;
        vDesc += item.Prod.vDesc;
    }
    nfe.Total.ICMSTot.vProd = vProd;
    nfe.Total.ICMSTot.vDesc = vDesc;
    // The totals are summed from the items rather than passed in. One item of 10.00 with a
    // discount of 1.50 gives vNF 8.50, which is also the cash payment when the receipt is paid.
    nfe.Total.ICMSTot.vNF = vProd - vDesc;
    if (n.pago) {
        velk::TpagCollectionItem& dinheiro = nfe.pag.New();
        dinheiro.tPag = velk::fpDinheiro;
        dinheiro.vPag = nfe.Total.ICMSTot.vNF;
    }
    // A key given by the test wins over the derived one, and the same value serves the Id, the
    // protocol and the default file name, so the three agree.
    const QString chave = n.chave.isEmpty() ? ChaveNFCe(n.nNF, n.cnpj, n.tpEmis) : n.chave;
    nfe.infNFe.ID = QStringLiteral("NFe") + chave;
    if (n.protocolo) {
        nfe.procNFe.chNFe = chave;
        nfe.procNFe.nProt = QStringLiteral("131240000000001");
        nfe.procNFe.cStat = 100;
        nfe.procNFe.xMotivo = QStringLiteral("Autorizado o uso da NF-e");
        nfe.procNFe.dhRecbto = velk::DataHoraParaDias(n.autorizacao);
    }
    const QString arquivo =
        pasta + u'/' + (n.arquivo.isEmpty() ? chave + QStringLiteral("-nfe.xml") : n.arquivo);
    Escreve(arquivo, nota.GerarXML());
    return arquivo;
}

QString EscreveNFeDFe(const QString& arquivoNFe, bool embrulhado) {
    QFile f(arquivoNFe);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivoNFe.toStdString();
    QByteArray texto = f.readAll();
    if (embrulhado) {
        // The search for the closing bracket starts at the root element, so the one ending the XML
        // declaration is not matched and the root's attributes are skipped. If the closing root
        // tag is missing, fim is -1 and the second check below reports it.
        const qsizetype inicio = texto.indexOf('>', texto.indexOf("<nfeProc")) + 1;
        const qsizetype fim = texto.lastIndexOf("</nfeProc>");
        EXPECT_GT(inicio, 0);
        EXPECT_GT(fim, inicio);
        // Taken from the file name, not the content, so the wrapped form needs a receipt whose
        // name begins with its 44-digit key, without a prefix.
        const QByteArray chave = QFileInfo(arquivoNFe).fileName().left(44).toLatin1();
        texto = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"4.00\">" +
                texto.mid(inicio, fim - inicio) +
                "</procNFe><procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento "
                "Id=\"ID110111" +
                chave +
                "01\"><tpEvento>110111</tpEvento></infEvento></evento></procEventoNFe></NFeDFe>";
    }
    QString arquivo = arquivoNFe;
    // The path must contain "-nfe.xml": the changed suffix is what keeps the write below from
    // replacing the receipt itself.
    arquivo.replace(QStringLiteral("-nfe.xml"), QStringLiteral("-NFeDFe.xml"));
    Escreve(arquivo, texto);
    return arquivo;
}

QStringList PastaDoDia::arquivos() const {
    // Each position here is also the index of that file's prefix in EscrevePastaDoDia, so the two
    // must change together.
    return {autorizada,   cancelada, evento,        primeiraTentativa,
            contingencia, lote,      outroEmitente, outroArquivo};
}

PastaDoDia EscrevePastaDoDia(const QString& pasta, const QString& cnpj,
                             const QStringList& prefixos) {
    // QList::value gives an empty string past the end, so a short or empty prefix list simply
    // leaves names unprefixed.
    const auto nome = [&](int i, const QString& resto) { return prefixos.value(i) + resto; };
    const QDateTime dia(QDate(2024, 1, 10), QTime(10, 0));
    const auto nota = [&](int i, int nNF, const char* valor, int tpEmis, bool protocolo) {
        Nota n{nNF, {{"5102", QString::fromLatin1(valor)}}, dia, cnpj};
        n.tpEmis = tpEmis;
        n.protocolo = protocolo;
        n.pago = true;
        n.arquivo = nome(i, ChaveNFCe(nNF, cnpj, tpEmis) + QStringLiteral("-nfe.xml"));
        return EscreveNFCe(pasta, n);
    };
    PastaDoDia d;
    d.autorizada = nota(0, 1, "10.00", 1, true);
    d.cancelada = nota(1, 2, "25.47", 1, true);
    // The event as the authority registers it and the program keeps it.
    const QString chave2 = ChaveNFCe(2, cnpj);
    d.evento = pasta + u'/' +
               nome(2, QStringLiteral("110111") + chave2 + QStringLiteral("01-procEventoNFe.xml"));
    // %1 is the key plus the sequence 01, completing the event's Id, and %2 is the bare key, used
    // in both the request and the answer. The protocol quoted in the request is the one
    // EscreveNFCe writes into authorised receipts.
    Escreve(
        d.evento,
        (QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe versao=\"1.00\" "
             "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\"><infEvento "
             "Id=\"ID110111%1\"><cOrgao>31</cOrgao><tpAmb>2</tpAmb><CNPJ>%3</CNPJ><chNFe>%2"
             "</chNFe><dhEvento>2024-01-10T11:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
             "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
             "<descEvento>Cancelamento</descEvento><nProt>131240000000001</nProt><xJust>Erro "
             "nos dados informados na NFC-e</xJust></detEvento></infEvento></evento><retEvento "
             "versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SVRS</verAplic><cOrgao>31"
             "</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
             "<chNFe>%2</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento registrado"
             "</xEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2024-01-10T11:00:01-03:00"
             "</dhRegEvento><nProt>131240000000002</nProt></infEvento></retEvento>"
             "</procEventoNFe>")
             .arg(chave2 + QStringLiteral("01"), chave2, cnpj))
            .toUtf8());
    // Same number and value as the contingency receipt below. Only the emission digit differs, 1
    // against 9, which is enough to give the two distinct keys and file names.
    d.primeiraTentativa = nota(3, 3, "5.58", 1, false);
    d.contingencia = nota(4, 3, "5.58", 9, true);
    // The batch request carries receipt 1's document as it was sent.
    {
        QFile f(d.autorizada);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        const qsizetype inicio = xml.indexOf("<NFe");
        // The 6 is the length of the closing tag, so the slice includes it. The match is
        // case-sensitive and passes over the nfeProc wrapper, and whatever follows the receipt's
        // own element, such as the protocol, stays out of the batch.
        const qsizetype fim = xml.indexOf("</NFe>") + 6;
        EXPECT_GT(inicio, 0);
        d.lote = pasta + u'/' + nome(5, QStringLiteral("000000000000018-env-lot.xml"));
        Escreve(d.lote, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><enviNFe versao=\"4.00\" "
                        "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>18</idLote>"
                        "<indSinc>1</indSinc>" +
                            xml.mid(inicio, fim - inicio) + "</enviNFe>");
    }
    {
        Nota n{4,
               {{"5102", QStringLiteral("99.00")}},
               dia,
               QStringLiteral("99888777000166"),
               QStringLiteral("OUTRA LOJA LTDA")};
        n.pago = true;
        n.arquivo = nome(6, QStringLiteral("outra-loja.xml"));
        d.outroEmitente = EscreveNFCe(pasta, n);
    }
    d.outroArquivo = pasta + u'/' + nome(7, QStringLiteral("inutilizacao.xml"));
    Escreve(d.outroArquivo,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><retInutNFe versao=\"4.00\" "
            "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infInut><tpAmb>2</tpAmb><cStat>102"
            "</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo></infInut></retInutNFe>");
    return d;
}

MundoBrindor::MundoBrindor(bool comTerminal) {
    EscreveInstalacao();
    velk::teste::OpcoesRetaguarda opcoes;
    opcoes.demo = true;
    m_retaguarda = std::make_unique<velk::teste::BancoRetaguardaTeste>(opcoes);
    if (comTerminal) {
        m_terminal = std::make_unique<velk::teste::BancoTerminalTeste>(
            true,
            QStringList{QStringLiteral(BRINDOR_DADOS_TESTE "/terminal-colunas-do-livro.sql")});
        // Points the first TERMINAL row at the new database, so the terminal must be created
        // before this runs.
        m_retaguarda->executaSql(
            QStringLiteral("UPDATE TERMINAL SET ENDERECO = '%1' WHERE NREG = 1;")
                .arg(m_terminal->endereco()));
    }
    EscreveConfIni(QStringLiteral("[DADOS]\r\nCaminho_Dados=%1\r\n").arg(m_retaguarda->endereco()));
    QDir().mkpath(pastaXml());
    m_dm = std::make_unique<TDM>();
    m_dm->ConectaRetaguarda(m_retaguarda->endereco());
    // DM is a single global that does not own the module. Two worlds alive at once would share it,
    // and the first one destroyed would clear it for the other.
    DM = m_dm.get();
}

MundoBrindor::~MundoBrindor() {
    // The global is cleared before the module goes, so it never points to a destroyed object, and
    // the module goes while both databases still exist.
    DM = nullptr;
    m_dm.reset();
}

QString MundoBrindor::pastaXml() const {
    return m_raiz.raiz() + QStringLiteral("/xmls");
}

// Needs a world built with its terminal. Sale codes start at 1001 and keep rising across calls, so
// repeated calls do not collide. Totals and item values have no default, and leaving one empty
// breaks the SQL.
void MundoBrindor::vendas(const QList<Venda>& lista) {
    QString sql;
    for (const Venda& v : lista) {
        const int cod = ++m_codVenda;
        // Each arg call fills the lowest marker left, so the calls follow the numbers, not the
        // column order: %7 and %8 are the cancelled flag as 1 or 0 and as S or N. Receipt 7 gets
        // the key CHAVE7.
        sql += QStringLiteral(
                   "INSERT INTO VENDAS (COD_VEN, DATA_VEN, COD_EMP, COD_CAI, COD_CLI, COD_USU, "
                   "TOTAL_VEN, CANCELADA_VEN, NFCE_NUM, NFCE_SERIE, CHAVE_NFCE, NFCE_PROTOCOLO, "
                   "NFCE_CANCELADA, OFFLINE, NFCE_DATA_AUT) VALUES (%1, '%2', 1, 1, %3, 2, %4, "
                   "%7, %5, 1, 'CHAVE%5', '131240000000001', '%8', 0, '%6');\n")
                   .arg(cod)
                   .arg(v.autorizacao.date().toString(Qt::ISODate))
                   .arg(v.cliente)
                   .arg(v.total)
                   .arg(v.nfce)
                   .arg(v.autorizacao.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                   .arg(v.cancelada ? 1 : 0)
                   .arg(v.cancelada ? QStringLiteral("S") : QStringLiteral("N"));
        // Restarts for each sale and serves as both product code and position: the second item is
        // product 2 at position 2.
        int ordem = 0;
        for (const ItemVenda& i : v.itens)
            sql +=
                QStringLiteral("INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, DESCONTO, "
                               "CANCELADO, QUANT, VALOR, CFOP_VENDAS_CF_EST_V, RATEIO_VALORDESC) "
                               "VALUES (%1, %2, %2, %3, 0, %4, %5, %6, %7);\n")
                    .arg(cod)
                    .arg(++ordem)
                    .arg(i.desconto, i.quant, i.valor)
                    .arg(i.cfop)
                    .arg(i.rateio);
    }
    m_terminal->executaSql(sql);
}

} // namespace brindor::teste
