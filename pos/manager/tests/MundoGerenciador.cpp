/*
 * Builds the state a manager test runs on and drives the manager's windows. Both constructors end
 * in the same preparation, which sets process-wide globals and the company and terminal rows, so
 * worlds in one process share that state. Receipts then come from a real issue, a directly
 * inserted row or a copy of a stored sale, and are read back through the manager's list. Answers
 * to modal windows must be queued before the click that opens them; what each window showed
 * gathers in `vistas`, in the order answered.
 */
#include "MundoGerenciador.h"

#include "ExportacaoTeste.h"
#include "UBanco.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UECF.h"
#include "UStatus.h"
#include "UVendasCaixaVELK.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace teste {

// `m_propria` is declared before `m_emissao`, so the world exists by the time the reference is
// bound to it. Swapping the two members would bind the reference through a null pointer.
MundoGerenciador::MundoGerenciador()
    : m_propria(std::make_unique<MundoEmissao>()), m_emissao(*m_propria) {
    Prepara();
}

// Leaves `m_propria` null: the caller owns the issue world and must keep it alive longer than this
// object.
MundoGerenciador::MundoGerenciador(MundoEmissao& emissao) : m_emissao(emissao) {
    Prepara();
}

void MundoGerenciador::Prepara() {
    SerieNFCe = 1;
    CodEmpresa = 1;
    CodCaixa = 1;
    CodUsuario = 2;
    CertificadoVencido = false;
    RecuperaXML = false;
    CancelaComunicacao = false;
    // The receipt templates, as the program folder holds them.
    QFile::link(QStringLiteral(VELK_MODELOS_DANFE),
                velk::PastaPrograma() + QStringLiteral("Report"));
    // The blanks around the accountant's e-mail are part of the stored value. The CNPJ, once its
    // punctuation is dropped, is the one built into Chave, so generated keys belong to this
    // company.
    sql(QStringLiteral(
        "UPDATE EMPRESA SET RAZAO_EMP = 'MERCADO BOM PRECO LTDA', "
        "CNPJ_EMP = '11.222.333/0001-81', EMAIL_CONTADOR = ' contador@escritorio.teste ' "
        "WHERE COD_EMP = 1;"
        "UPDATE CAIXA SET NFCE_SERIE = 1 WHERE COD_CAI = 1;"));
}

MundoGerenciador::~MundoGerenciador() {
    // The body runs before the members are destroyed, so an issue world owned here is still alive.
    // With a borrowed world the status window and the server connection would otherwise stay as
    // this test left them.
    if (TfrmStatus* s = DM ? DM->JanelaStatus() : nullptr)
        s->hide();
    if (DM && DM->IBServer.Connected())
        DM->IBServer.Disconnect();
}

// Each connection gets its server and database before Connect. The copies come after
// LigaRetaguarda so that they take the addresses in force once it has run, and the export tables
// come last because they are created through the open XML connection. `IBServer` is pointed at the
// terminal's own database, as a second connection to it.
void LigaExportacaoVELK(MundoGerenciador& m) {
    m.emissao().LigaRetaguarda();
    DMVELK->IBDataVELKXML.Server = DMVELK->IBDataVELK.Server;
    DMVELK->IBDataVELKXML.Database = DMVELK->IBDataVELK.Database;
    DMVELK->IBDataVELKXML.Connect();
    DM->IBServer.Server = DM->IBDatabase.Server;
    DM->IBServer.Database = DM->IBDatabase.Database;
    DM->IBServer.Connect();
    CriaTabelasExportacaoVELK(DMVELK->IBDataVELKXML.Banco());
}

// The padded fields give 20 + 2 + 3 + 9 + 1 + 8 = 43 digits, and the check digit makes 44. Padding
// never shortens a value, so the length holds only for a series of up to three digits, a number of
// up to eight and a one-digit emission type.
QString MundoGerenciador::Chave(int numero, int serie, int tpEmis) {
    // cUF 31, 2503, CNPJ, model 65, series, number, emission type, code, check digit.
    QString base = QStringLiteral("31250311222333000181") + QStringLiteral("65") +
                   QStringLiteral("%1").arg(serie, 3, 10, QChar(u'0')) +
                   QStringLiteral("%1").arg(numero, 9, 10, QChar(u'0')) + QString::number(tpEmis) +
                   QStringLiteral("%1").arg(numero, 8, 10, QChar(u'0'));
    // Modulo 11 from the right, with weights 2 to 9 repeating. Chave(1) sums to 308, remainder 0,
    // so the digit is 0; Chave(2) sums to 313, remainder 5, so the digit is 11 - 5 = 6. Remainders
    // 0 and 1 both give 0, since 11 - resto would have two digits.
    int soma = 0, peso = 2;
    for (int i = base.size() - 1; i >= 0; --i) {
        soma += base.at(i).digitValue() * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return base + QString::number(resto < 2 ? 0 : 11 - resto);
}

// The results are read back from the stored sale, so they show what the issue wrote. The checks
// are not fatal: after a failed issue the test goes on with whatever the row holds.
NotaEmitida MundoGerenciador::Emite() {
    NotaEmitida a;
    a.venda = m_emissao.VendaPadrao();
    EXPECT_TRUE(EmiteNFCe(a.venda, false));
    a.numero = m_emissao.coluna(a.venda, QStringLiteral("NFCE_NUM")).toInt();
    a.chave = m_emissao.coluna(a.venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
    a.xml = m_emissao.coluna(a.venda, QStringLiteral("ARQ_XML")).toByteArray();
    EXPECT_FALSE(a.xml.isEmpty());
    return a;
}

int MundoGerenciador::Nota(const NotaTeste& n) {
    const QSqlDatabase db = DM->IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery g =
        ExecutaSql(db, QStringLiteral("SELECT GEN_ID(GNT_COD_VENDA, 1) FROM RDB$DATABASE"));
    g.next();
    const int cod = g.value(0).toInt();
    // Only the VENDAS row is written, without items or payments. An empty key is generated with
    // emission type 1, even when `offline` is set; an empty protocol or XML and a null
    // authorisation date are stored as NULL, not as blank values.
    ExecutaSql(
        db,
        QStringLiteral(
            "INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, COD_CLI, "
            "COD_USU, COD_TPV, TOTAL_VEN, CANCELADA_VEN, R04_NOME_CLIENTE, NFCE_NUM, "
            "NFCE_SERIE, CHAVE_NFCE, NFCE_PROTOCOLO, NFCE_CANCELADA, OFFLINE, NFCE_STATUS, "
            "NFCE_CSTAT, NFCE_CORRIGIDA, NFCE_DATA_AUT, NFCE_AMBIENTE, ARQ_XML) VALUES "
            "(:cod, :data, :datahora, :emp, 1, :cli, 2, :tpv, :total, 0, :nome, :num, "
            ":serie, :chave, :prot, :canc, :off, :status, :cstat, :corr, :aut, '2', :xml)"),
        {{"cod", cod},
         {"data", n.dataVen},
         {"datahora", n.dataVen.startOfDay()},
         {"emp", n.empresa},
         {"cli", n.cliente},
         {"tpv", n.tipoVenda},
         {"total", n.total},
         {"nome", n.nome},
         {"num", n.numero},
         {"serie", n.serie},
         {"chave", n.chave.isEmpty() ? Chave(n.numero, n.serie) : n.chave},
         {"prot", n.protocolo.isEmpty() ? QVariant() : QVariant(n.protocolo)},
         {"canc", n.cancelada},
         {"off", n.offline},
         {"status", n.status},
         {"cstat", n.cstat},
         {"corr", n.corrigida},
         {"aut", n.dataAut.isNull() ? QVariant() : QVariant(n.dataAut)},
         {"xml", n.xml.isEmpty() ? QVariant() : QVariant(n.xml)}});
    t.Commit();
    return cod;
}

// Everything but the code, number and key stays as in the original, including protocol, status and
// XML. If `origem` does not exist the copies insert no rows, yet a new code is still returned.
int MundoGerenciador::CopiaVenda(int origem, int numero, const QString& chave) {
    const QSqlDatabase db = DM->IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery g =
        ExecutaSql(db, QStringLiteral("SELECT GEN_ID(GNT_COD_VENDA, 1) FROM RDB$DATABASE"));
    g.next();
    const int cod = g.value(0).toInt();
    // Columns come from the database catalogue, so a column added to a table is copied without a
    // change here. The catalogue pads names with blanks; without TRIM the comparison with the key
    // column below would fail.
    const auto colunas = [&db](const QString& tabela) {
        QSqlQuery q =
            ExecutaSql(db,
                       QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                      "WHERE RDB$RELATION_NAME = :t ORDER BY RDB$FIELD_POSITION"),
                       {{"t", tabela}});
        QStringList c;
        while (q.next())
            c << q.value(0).toString();
        return c;
    };
    // The same column list serves both sides, with the key replaced by the new code: columns
    // COD_VEN, DATA_VEN select `:novo,DATA_VEN`.
    const auto copia = [&](const QString& tabela, const QString& chaveVenda) {
        const QStringList c = colunas(tabela);
        QStringList selecao;
        for (const QString& nome : c)
            selecao << (nome == chaveVenda ? QStringLiteral(":novo") : nome);
        ExecutaSql(db,
                   QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4 = :origem")
                       .arg(tabela, c.join(u','), selecao.join(u','), chaveVenda),
                   {{"novo", cod}, {"origem", origem}});
    };
    copia(QStringLiteral("VENDAS"), QStringLiteral("COD_VEN"));
    copia(QStringLiteral("ITENS_VENDA"), QStringLiteral("COD_VEN"));
    copia(QStringLiteral("VENDAS_FORMAS_PAGAMENTO"), QStringLiteral("COD_VENDA"));
    // Until this update the copy carries the original's number and key; being in the same
    // transaction, that duplicate is never committed.
    ExecutaSql(
        db, QStringLiteral("UPDATE VENDAS SET NFCE_NUM = :n, CHAVE_NFCE = :c WHERE COD_VEN = :v"),
        {{"n", numero}, {"c", chave}, {"v", cod}});
    t.Commit();
    return cod;
}

std::unique_ptr<TFrmGerenciador> MundoGerenciador::Abre() {
    auto f = std::make_unique<TFrmGerenciador>();
    f->show();
    QCoreApplication::processEvents();
    return f;
}

QList<int> MundoGerenciador::Numeros(const TFrmGerenciador& f) {
    QList<int> n;
    for (const TLinhaNFce& l : f.QNFce.Linhas())
        n << l.NFCE_NUM;
    return n;
}

// Takes the first row with that number and ignores the series. When none matches, the test is
// marked failed but continues with the current row unchanged.
void MundoGerenciador::Seleciona(TFrmGerenciador& f, int numero) {
    const auto& linhas = f.QNFce.Linhas();
    for (int i = 0; i < linhas.size(); ++i)
        if (linhas[i].NFCE_NUM == numero) {
            f.ui.DBGrid1->setCurrentIndex(f.QNFce.index(i, TModeloNFce::NFCE_NUM));
            return;
        }
    ADD_FAILURE() << "NFC-e " << numero << " fora da lista";
}

// Queues one answer per call, so a flow that opens three windows needs three calls. The handler
// keeps `this`, so this object must outlive the script's use of it. Each branch records the window
// before answering, as the answer closes it.
void MundoGerenciador::Responde(velk::teste::RoteiroModal& roteiro, bool sim,
                                const QString& entrada, const QString& foto) {
    roteiro.espera(QString(), [this, sim, entrada, foto](QDialog& janela) {
        if (auto* caixa = qobject_cast<QMessageBox*>(&janela)) {
            vistas << JanelaVista{caixa->windowTitle(), caixa->text()};
            // A box without the wanted button falls back to Ok, so a plain notice is dismissed
            // even when `sim` is false.
            QAbstractButton* b = caixa->button(sim ? QMessageBox::Yes : QMessageBox::No);
            if (!b)
                b = caixa->button(QMessageBox::Ok);
            if (b)
                b->click();
            else
                janela.accept();
        } else if (auto* pergunta = qobject_cast<QInputDialog*>(&janela)) {
            vistas << JanelaVista{pergunta->windowTitle(), pergunta->labelText()};
            // Null and empty differ: a null text cancels the box, while an empty one is typed in
            // and accepted.
            if (entrada.isNull()) {
                pergunta->reject();
            } else {
                pergunta->setTextValue(entrada);
                pergunta->accept();
            }
        } else if (qobject_cast<QPrintPreviewDialog*>(&janela)) {
            vistas << JanelaVista{janela.windowTitle(), QString()};
            // Lets the preview handle its pending events before the picture is taken.
            QCoreApplication::processEvents();
            if (!foto.isEmpty())
                Foto(janela, foto);
            janela.reject();
        } else {
            // Any other dialog is taken as one of the program's own, with its text in the label
            // `Men` and buttons `Sim` and `Nao`; lacking the button, it is accepted.
            auto* men = janela.findChild<QLabel*>(QStringLiteral("Men"));
            vistas << JanelaVista{janela.windowTitle(), men ? men->text() : QString()};
            if (auto* b = janela.findChild<QPushButton*>(sim ? QStringLiteral("Sim")
                                                             : QStringLiteral("Nao")))
                b->click();
            else
                janela.accept();
        }
    });
}

// One entry per answered window, so positions match the order of the answers; a preview adds an
// empty text.
QStringList MundoGerenciador::textos() const {
    QStringList t;
    for (const JanelaVista& v : vistas)
        t << v.texto;
    return t;
}

void MundoGerenciador::Foto(QWidget& janela, const QString& nome) {
    const QString arquivo = velk::teste::PastaSaidaTeste(QStringLiteral("screens")) + u'/' + nome +
                            QStringLiteral(".png");
    EXPECT_TRUE(janela.grab().save(arquivo)) << arquivo.toStdString();
}

// The file is closed before pdftotext starts, so that all its bytes are on disk, and the folder
// lives until the output has been read. Line breaks also become single blanks, so a phrase can be
// matched across lines. If pdftotext cannot run, the result is empty.
QString MundoGerenciador::TextoDaUltimaImpressao() {
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    DM->DANFce.Dados().frxReport().ExportaPDF(pdf, {});
    QTemporaryDir pasta;
    const QString arquivo = pasta.path() + QStringLiteral("/recibo.pdf");
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << arquivo.toStdString();
    f.write(pdf.data());
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {arquivo, QStringLiteral("-")});
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput())
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

} // namespace teste
