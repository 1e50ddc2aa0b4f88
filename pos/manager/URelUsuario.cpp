/*
 * Collects one user's takings over a range of days and lays them out as fixed-width text to be
 * previewed and printed. Button1Click puts the header fields and the period into a
 * TDadosRelUsuario, LeMovimentoUsuario adds the figures from the database, and LinhasRelUsuario
 * turns the record into lines. Those lines go to the preview dialog, whose Imprimir sends them on
 * to the printer. The dates must be in the record before the database is read, because the period
 * is taken from there. Reading and layout use no window, so both can be called without the
 * dialogs.
 */
#include "URelUsuario.h"

#include "UBanco.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UEntradaValores.h"
#include "UFuncoes.h"
#include "ULog.h"
#include "UModal.h"
#include "URelogio.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// The receipt printer gets plain letters: "ã" -> "a", "Ç" -> "C".
QString Translitera(const QString& texto) {
    // Form D splits "ã" into "a" and a combining tilde, and the loop drops the combining marks. A
    // character without such a split, such as "ø", passes through unchanged.
    QString r;
    for (const QChar c : texto.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            r += c;
    return r;
}

QString Reais(velk::Currency v) {
    return QStringLiteral("R$ ") + v.ParaTextoBr(2, false);
}

// An SQL SUM without GROUP BY returns one row even when nothing matches, with NULL as its value.
// An empty period therefore reaches ValorMonetario as a null variant, and the zero here covers
// only a query that gives no row.
velk::Currency Soma(const QSqlDatabase& db, const QString& sql, ParametrosSql p) {
    QSqlQuery q = ExecutaSql(db, sql, p);
    return q.next() ? ValorMonetario(q.value(0)) : velk::Currency();
}

} // namespace

// Takes the period from d.Inicio and d.Fim and leaves the header fields alone. An exception can
// leave d partly filled, so the caller has to drop the record, as Button1Click does.
void LeMovimentoUsuario(const QSqlDatabase& db, int Usuario, int Caixa, int Empresa,
                        TDadosRelUsuario& d) {
    // BETWEEN includes both ends, so a report from 14/03 to 14/03 runs from 00:00:00 to 23:59:59
    // of that day instead of being an empty range.
    const QDateTime ini(d.Inicio, QTime(0, 0, 0));
    const QDateTime fim(d.Fim, QTime(23, 59, 59));
    // commit() is not const, hence the copy. A QSqlDatabase copy is a handle to the same
    // connection, so this commits the caller's own transaction.
    QSqlDatabase banco = db;
    banco.commit();
    TTransacao t(banco);
    const TDinheiroCaixa caixa = DinheiroEmCaixa(db, ini, fim, Usuario, Caixa, Empresa);
    const velk::Currency abertos = ParcelasAbertas(db, ini, fim, Usuario);
    // The change given as a voucher, of the sales whose payments are counted.
    const velk::Currency trocoVale =
        Soma(db,
             QStringLiteral("SELECT SUM(P.VALOR) FROM VENDAS_FORMAS_PAGAMENTO P JOIN VENDAS V ON "
                            "V.COD_VEN = P.COD_VENDA JOIN FORMAS_PAGAMENTO F ON F.CODIGO = "
                            "P.COD_FORMA WHERE V.COD_USU = :USU AND V.COD_CAI = :CAI AND "
                            "V.COD_EMP = :EMP AND V.CANCELADA_VEN = 0 AND V.DATA_HORA_VEN "
                            "BETWEEN :INI AND :FIM AND F.TIPO = 'TV' AND P.VALOR >= 0"),
             {{"USU", Usuario}, {"CAI", Caixa}, {"EMP", Empresa}, {"INI", ini}, {"FIM", fim}});
    // Gives one row per payment form used in the period; a form without payments gets no line. The
    // types "TR" and "TV" are kept out of the list, and the change amounts reach the record
    // through SAIDAS instead.
    QSqlQuery q = ExecutaSql(
        db,
        QStringLiteral("SELECT F.CODIGO, F.DESCRICAO, F.TIPO, SUM(P.VALOR) FROM "
                       "VENDAS_FORMAS_PAGAMENTO P JOIN VENDAS V ON V.COD_VEN = P.COD_VENDA JOIN "
                       "FORMAS_PAGAMENTO F ON F.CODIGO = P.COD_FORMA WHERE V.COD_USU = :USU AND "
                       "V.COD_CAI = :CAI AND V.COD_EMP = :EMP AND V.CANCELADA_VEN = 0 AND "
                       "V.DATA_HORA_VEN BETWEEN :INI AND :FIM AND F.TIPO <> 'TR' AND F.TIPO <> "
                       "'TV' GROUP BY F.CODIGO, F.DESCRICAO, F.TIPO ORDER BY F.CODIGO"),
        {{"USU", Usuario}, {"CAI", Caixa}, {"EMP", Empresa}, {"INI", ini}, {"FIM", fim}});
    // Emptied first, so that a record used twice does not list the forms of both readings.
    d.Movimento.clear();
    while (q.next()) {
        TMovimentoForma f;
        f.DESCRICAO = q.value(1).toString().trimmed();
        f.TIPO = q.value(2).toString().trimmed();
        f.TOTAL = ValorMonetario(q.value(3));
        // Incoming and outgoing cash stay apart here and are netted in the layout. With 100.00 in
        // payments, 50.00 in Recebidos and 20.00 in Troco, TOTAL is 150.00 and SAIDAS 20.00.
        if (f.TIPO == u"DN") {
            f.TOTAL = f.TOTAL + caixa.Recebidos;
            f.SAIDAS = caixa.Troco;
        } else if (f.TIPO == u"PR") {
            f.TOTAL = f.TOTAL - abertos;
        } else if (f.TIPO == u"CV") {
            f.SAIDAS = trocoVale;
        }
        d.Movimento.append(f);
    }
    d.Suprimentos = caixa.Suprimentos;
    d.Sangrias = caixa.Sangrias;
    // Stands only when AberturaCaixaAberto finds no open session. If it returns 18:00 of the 13th
    // for a report of the 14th, the total is read again from that hour, while Suprimentos and
    // Sangrias still count from midnight. The printed figures therefore need not add up to one
    // another.
    d.TotalCaixa = caixa.Total();
    // The drawer is the open session's, as the withdrawal window reads it: a
    // session opened the evening before keeps its cash after midnight.
    if (const auto abertura = AberturaCaixaAberto(db, d.Fim, Caixa, Empresa))
        d.TotalCaixa = DinheiroEmCaixa(db, *abertura, fim, Usuario, Caixa, Empresa).Total();
    // Adds up the sales themselves and not their payments, so neither the change given nor a sale
    // split over several forms alters this figure.
    d.TotalVendas =
        Soma(db,
             QStringLiteral("SELECT SUM(TOTAL_VEN) FROM VENDAS WHERE COD_USU = :USU AND "
                            "COD_CAI = :CAI AND COD_EMP = :EMP AND CANCELADA_VEN = 0 "
                            "AND DATA_HORA_VEN BETWEEN :INI AND :FIM"),
             {{"USU", Usuario}, {"CAI", Caixa}, {"EMP", Empresa}, {"INI", ini}, {"FIM", fim}});
    t.Commit();
}

QStringList LinhasRelUsuario(const TDadosRelUsuario& d) {
    const QString regua(40, u'-');
    // The padding helpers take their width as text, not as a number.
    const QString quarenta = QStringLiteral("40");
    QStringList l{
        QStringLiteral("  "),
        Centraliza(u' ' + d.Fantasia + u' ', quarenta, QStringLiteral("-")),
        Centraliza(u' ' + d.Cnpj + u' ', quarenta, QStringLiteral(" ")),
        regua,
        QStringLiteral("Data da impressao: ") +
            d.Impressao.toString(QStringLiteral("dd/MM/yy HH:mm:ss")),
        regua,
        QStringLiteral("Periodo: ") + d.Inicio.toString(QStringLiteral("dd/MM/yy")) +
            QStringLiteral(" - ") + d.Fim.toString(QStringLiteral("dd/MM/yy")),
        QStringLiteral("NFC-e CX ") + QString::number(d.Caixa) + QStringLiteral(" - Vend: ") +
            d.Usuario,
        regua,
        Centraliza(QStringLiteral(" VENDAS "), quarenta, QStringLiteral("-")),
        regua,
        QString(30, u' ') + QStringLiteral("Entradas"),
    };
    for (const TMovimentoForma& f : d.Movimento) {
        const bool dinheiro = f.TIPO == u"DN";
        // Only the cash line is printed net of change: 150.00 in and 20.00 out show as 130.00. The
        // other types print TOTAL as it was read.
        const velk::Currency valor = dinheiro ? f.TOTAL - f.SAIDAS : f.TOTAL;
        // "CARTAO CREDITO" is one character wider than the pad: its colon
        // keeps the column of the others.
        const QString separador = f.DESCRICAO == u"CARTAO CREDITO" ? QStringLiteral(" :         ")
                                                                   : QStringLiteral("  :         ");
        // The name takes 13 columns, the separator 12 and the amount 13, which makes 38. Amounts
        // thus end under the last letter of "Entradas", which is 30 blanks plus 8 letters; a
        // change to one width must be matched in the others.
        l << CompletaDireita(f.DESCRICAO, QStringLiteral("13"), QStringLiteral(" ")) + separador +
                 CompletaEsquerda(valor.ParaTextoBr(2, false), QStringLiteral("13"),
                                  QStringLiteral(" "));
    }
    l << regua << QStringLiteral("Total dos Suprimentos: ") + Reais(d.Suprimentos) << regua;
    l << regua << QStringLiteral("Total das Sangrias: ") + Reais(d.Sangrias) << regua;
    l << QStringLiteral("Total em Caixa: ") + Reais(d.TotalCaixa);
    l << QStringLiteral("Total das Vendas: ") + Reais(d.TotalVendas);
    return l;
}

TfrmRelUsuario::TfrmRelUsuario(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmRelUsuario"));
    setWindowTitle(QStringLiteral("Movimentação por período"));
    cbUsuario = new QComboBox(this);
    cbUsuario->setObjectName(QStringLiteral("cbUsuario"));
    edtIniData = new QLineEdit(this);
    edtIniData->setObjectName(QStringLiteral("edtIniData"));
    edtFimData = new QLineEdit(this);
    edtFimData->setObjectName(QStringLiteral("edtFimData"));
    // The mask keeps the slashes in text(), which matches the dd/MM/yyyy format read later. It
    // does not stop a date such as 31/02/2025 or a half-filled one; Button1Click checks for those.
    for (QLineEdit* e : {edtIniData, edtFimData})
        e->setInputMask(QStringLiteral("99/99/9999"));
    Button1 = new QPushButton(QStringLiteral("Imprimir"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* grupo = new QGroupBox(QStringLiteral("Período"), this);
    auto* g = new QHBoxLayout(grupo);
    g->addWidget(edtIniData);
    g->addWidget(new QLabel(QStringLiteral("a"), grupo));
    g->addWidget(edtFimData);
    // Created without a parent; addLayout below hands its ownership to the main layout.
    auto* usuario = new QHBoxLayout;
    usuario->addWidget(new QLabel(QStringLiteral("Usuário :"), this));
    usuario->addWidget(cbUsuario, 1);
    auto* tudo = new QVBoxLayout(this);
    tudo->addLayout(usuario);
    auto* baixo = new QHBoxLayout;
    baixo->addWidget(grupo, 1);
    baixo->addWidget(Button1);
    tudo->addLayout(baixo);
    setFixedSize(426, 151);
    connect(Button1, &QPushButton::clicked, this, &TfrmRelUsuario::Button1Click);
    if (DM)
        DM->ScaleForm(this, false);
}

// Spontaneous events come from the window system, for example when a minimised window is restored.
// Running FormShow for them would throw away the user and dates already chosen.
void TfrmRelUsuario::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Reloads the users and sets both dates to today. The dates are set outside the try block, so they
// are filled in even when reading the users fails and is only logged.
void TfrmRelUsuario::FormShow() {
    cbUsuario->clear();
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        db.commit();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db,
                                 QStringLiteral("SELECT COD_USU, NOME_USU FROM USUARIO WHERE "
                                                "COD_USU <> :SUPORTE"),
                                 {{"SUPORTE", ConfInstalacao::CodUsuarioSuporte()}});
        // Stays 0 when CodUsuario is not among the rows read, for instance because the query
        // leaves that user out; the first item is then selected.
        int atual = 0;
        while (q.next()) {
            const int cod = q.value(0).toInt();
            // The count before addItem is the index the new item is about to get.
            if (cod == CodUsuario)
                atual = cbUsuario->count();
            // The code is stored as the item's data, and Button1Click reads it from there, so the
            // visible text can change without affecting the query.
            cbUsuario->addItem(QString::number(cod) + QStringLiteral(" - ") +
                                   q.value(1).toString().trimmed(),
                               cod);
        }
        t.Commit();
        cbUsuario->setCurrentIndex(cbUsuario->count() > 0 ? atual : -1);
    } catch (const std::exception& e) {
        GravaLog(QString::fromUtf8(e.what()));
    }
    const QString hoje = velk::Hoje().toString(QStringLiteral("dd/MM/yyyy"));
    edtIniData->setText(hoje);
    edtFimData->setText(hoje);
}

void TfrmRelUsuario::Button1Click() {
    QStringList linhas;
    try {
        TDadosRelUsuario d;
        d.Fantasia = FantasiaEmpresa;
        d.Cnpj = CNPJEmitente;
        d.Impressao = velk::Agora();
        d.Inicio = QDate::fromString(edtIniData->text(), QStringLiteral("dd/MM/yyyy"));
        d.Fim = QDate::fromString(edtFimData->text(), QStringLiteral("dd/MM/yyyy"));
        // fromString returns an invalid date for text it cannot read. Throwing here sends a bad
        // date down the same path as a database error, before a query is run.
        if (!d.Inicio.isValid() || !d.Fim.isValid())
            throw std::runtime_error("data inválida no período");
        d.Caixa = CodCaixa;
        d.Usuario = cbUsuario->currentText();
        LeMovimentoUsuario(DM->IBDatabase.Banco(), cbUsuario->currentData().toInt(), CodCaixa,
                           CodEmpresa, d);
        linhas = LinhasRelUsuario(d);
    } catch (const std::exception& e) {
        // As an error that escapes a handler: logged, nothing printed.
        GravaLog(QString::fromUtf8(e.what()));
        return;
    }
    // The layout has 12 lines before the payment forms and 8 after them. Six forms therefore fill
    // one page of 26 lines exactly, and a seventh starts a second page.
    TfrmPreviewTexto preview(linhas, 26, this);
    velk::ExecModal(preview);
}

TfrmPreviewTexto::TfrmPreviewTexto(const QStringList& linhas, int linhasPagina, QWidget* parent)
    : QDialog(parent), FLinhas(linhas), FLinhasPagina(linhasPagina) {
    setObjectName(QStringLiteral("frmPreviewTexto"));
    setWindowTitle(QStringLiteral("Visualização"));
    auto* texto = new QPlainTextEdit(this);
    texto->setObjectName(QStringLiteral("Paginas"));
    texto->setReadOnly(true);
    texto->setLineWrapMode(QPlainTextEdit::NoWrap);
    texto->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QStringList paginas;
    // Cuts the lines into pages for the screen only; FLinhas keeps them without the padding, and
    // that is what Imprimir sends. A report of 22 lines becomes one page with 4 blank lines at its
    // end.
    for (int i = 0; i < linhas.size(); i += linhasPagina) {
        QStringList pagina = linhas.mid(i, linhasPagina);
        while (pagina.size() < linhasPagina)
            pagina << QString();
        paginas << pagina.join(u'\n');
    }
    // The rule of equal signs stands between pages only, so a report of one page shows none.
    texto->setPlainText(paginas.join(QStringLiteral("\n") + QString(40, u'=') + u'\n'));
    // Leaves room for 44 characters, four more than the report's width, so its lines fit without
    // sideways scrolling.
    texto->setMinimumWidth(texto->fontMetrics().horizontalAdvance(QString(44, u'M')));
    auto* imprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    imprimir->setObjectName(QStringLiteral("BtnImprimir"));
    auto* fechar = new QPushButton(QStringLiteral("Fechar"), this);
    fechar->setObjectName(QStringLiteral("BtnFechar"));
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(imprimir);
    botoes->addWidget(fechar);
    auto* tudo = new QVBoxLayout(this);
    tudo->addWidget(texto);
    tudo->addLayout(botoes);
    resize(texto->minimumWidth() + 40, 560);
    connect(imprimir, &QPushButton::clicked, this, &TfrmPreviewTexto::Imprimir);
    connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmPreviewTexto::Imprimir() {
    // This is the data module's printer object, not one made for this report, so the settings the
    // report relies on are assigned each time before Abrir.
    TFisRDprint& rd = DM->RDprint1;
    try {
        rd.Destino = ConfInstalacao::ImpressoraTexto();
        rd.ModeloImpressora = TFisRDprintModelo::Bobina;
        rd.FonteTamanhoPadrao = TFisRDprintFonte::S17cpp;
        rd.TamanhoQteLinhas = FLinhasPagina;
        rd.TamanhoQteColunas = 40;
        rd.Preview = false;
        rd.Abrir();
        for (int i = 0; i < FLinhas.size(); ++i)
            rd.Imp(i + 1, 1, Translitera(FLinhas[i]));
        rd.Fechar();
        // Reached only when printing has raised no error. After a failure the preview stays open,
        // and the user can press the button again.
        accept();
    } catch (const std::exception& e) {
        // The report is only lost on paper: the failure is logged.
        GravaLog(QStringLiteral("Relatório não impresso: ") + QString::fromUtf8(e.what()));
    }
}
