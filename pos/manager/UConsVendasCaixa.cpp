/*
 * Sums the payments of one terminal's uncancelled sales by payment form and shows the result in a
 * dialog. TotaisVendasCaixa does the query and the signed total and knows nothing of the window,
 * which turns its text fields into a period and fills the grid from the returned structure. Each
 * non-spontaneous show runs FormShow, which puts the fields back to today and searches at once
 * through BtnOKClick, the same slot as the search button. The search takes its connection from DM
 * and its terminal and company from CodCaixa and CodEmpresa, so these must be set before the
 * window is shown.
 */
#include "UConsVendasCaixa.h"

#include "UBanco.h"
#include "UDM.h"
#include "ULog.h"
#include "URelogio.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stdexcept>

TTotaisVendas TotaisVendasCaixa(const QSqlDatabase& db, const QDateTime& Inicio,
                                const QDateTime& Fim, bool SoData, int Caixa, int Empresa) {
    // commit() is not const, hence the copy; copies of a QSqlDatabase share one connection.
    QSqlDatabase banco = db;
    // Ends a transaction still open on the connection, so that the query runs in a new one.
    // Pending changes of that older transaction are committed by this; the result is ignored
    // because having nothing to commit is no error here.
    banco.commit();
    TTransacao t(banco);
    // By dates: from the first day's midnight to the midnight after the last
    // day, the same sales as the dates of the times, through the index of
    // the authorisation time.
    const QString periodo =
        SoData ? QStringLiteral("V.NFCE_DATA_AUT >= :INI AND V.NFCE_DATA_AUT < :FIM")
               : QStringLiteral("V.NFCE_DATA_AUT BETWEEN :INI AND :FIM");
    // Grouping by the code as well keeps two forms with the same description on separate rows. By
    // dates the upper bound is exclusive: 03/05 to 03/05 binds 03/05 00:00 and 04/05 00:00, so a
    // sale at 23:59:59 still counts. With times both ends are inclusive.
    QSqlQuery q = ExecutaSql(
        db,
        QStringLiteral("SELECT SUM(P.VALOR), F.CODIGO, F.DESCRICAO, F.TIPO FROM "
                       "VENDAS_FORMAS_PAGAMENTO P JOIN VENDAS V ON V.COD_VEN = P.COD_VENDA JOIN "
                       "FORMAS_PAGAMENTO F ON F.CODIGO = P.COD_FORMA WHERE V.CANCELADA_VEN = 0 AND "
                       "V.COD_CAI = :CAI AND V.COD_EMP = :EMP AND ") +
            periodo +
            QStringLiteral(" GROUP BY F.CODIGO, F.DESCRICAO, F.TIPO ORDER BY F.DESCRICAO"),
        {{"CAI", Caixa},
         {"EMP", Empresa},
         {"INI", SoData ? QVariant(Inicio.date().startOfDay()) : QVariant(Inicio)},
         {"FIM", SoData ? QVariant(Fim.date().addDays(1).startOfDay()) : QVariant(Fim)}});
    TTotaisVendas r;
    while (q.next()) {
        // Each form is rounded before it enters the total, so the total equals the sum of the rows
        // shown: 10.005 and 5.005 give 10.01 + 5.01 = 15.02, not 15.01. TIPO is trimmed because
        // the comparisons below are exact.
        TTotalForma f{ValorMonetario(q.value(0)).Arredonda(2, velk::Arredondamento::MeioAcima),
                      q.value(1).toInt(), q.value(2).toString().trimmed(),
                      q.value(3).toString().trimmed()};
        // As the window's note says: change lowers the total, credit is
        // listed but not summed (it is not yet received).
        if (f.TIPO == u"TR" || f.TIPO == u"TV")
            r.Total = r.Total - f.TOTAL;
        else if (f.TIPO != u"PR")
            r.Total = r.Total + f.TOTAL;
        // Every form is listed with its own sum, whatever its effect on the total: cash 100.00,
        // "TR" 20.00 and "PR" 50.00 make three rows and a total of 80.00.
        r.Formas.append(f);
    }
    t.Commit();
    return r;
}

TFrmConsVendasCaixa::TFrmConsVendasCaixa(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmConsVendasCaixa"));
    setWindowTitle(QStringLiteral("Total de Vendas do Caixa"));
    const auto edita = [this](const char* nome, const QString& mascara) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nome));
        e->setInputMask(mascara);
        return e;
    };
    // In a Qt mask 9 is a required digit and 0 an optional one, so only the first digit of the
    // hour may be left out.
    EdtDataIni = edita("EdtDataIni", QStringLiteral("99/99/9999"));
    EdtDataFin = edita("EdtDataFin", QStringLiteral("99/99/9999"));
    EdtHoraIni = edita("EdtHoraIni", QStringLiteral("09:99:99"));
    EdtHoraFin = edita("EdtHoraFin", QStringLiteral("09:99:99"));
    CheckHora = new QCheckBox(QStringLiteral("Usar Hora"), this);
    CheckHora->setObjectName(QStringLiteral("CheckHora"));
    auto* grupo = new QGroupBox(QStringLiteral("Período"), this);
    auto* g = new QGridLayout(grupo);
    g->addWidget(EdtDataIni, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("a"), grupo), 0, 1);
    g->addWidget(EdtDataFin, 0, 2);
    g->addWidget(EdtHoraIni, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("a"), grupo), 1, 1);
    g->addWidget(EdtHoraFin, 1, 2);
    g->addWidget(CheckHora, 2, 0, 1, 3);
    auto* nota =
        new QLabel(QStringLiteral("Atenção:\n* Total das vendas de todos usuários;\n* Troco "
                                  "não descontado do Dinheiro;\n* Troco descontado do "
                                  "total;\n* Prazo não soma no total;\n* Somente notas "
                                  "Autorizadas nesta data."),
                   this);
    nota->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    BtnOK = new QPushButton(QStringLiteral("&Buscar"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BitBtn1 = new QPushButton(QStringLiteral("&Sair"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Without this, Enter in one of the fields would press a button of the dialog.
    BtnOK->setAutoDefault(false);
    BitBtn1->setAutoDefault(false);
    auto* esquerda = new QVBoxLayout;
    esquerda->addWidget(grupo);
    esquerda->addWidget(nota);
    esquerda->addStretch();
    esquerda->addWidget(BtnOK);
    esquerda->addWidget(BitBtn1);

    Grade = new QTableWidget(0, 2, this);
    Grade->setObjectName(QStringLiteral("DBGrid1"));
    Grade->setHorizontalHeaderLabels({QStringLiteral("DESCRIÇÃO"), QStringLiteral("TOTAL")});
    Grade->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Grade->verticalHeader()->hide();
    Grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    EdtTotalVendas = new QLineEdit(this);
    EdtTotalVendas->setObjectName(QStringLiteral("EdtTotalVendas"));
    EdtTotalVendas->setReadOnly(true);
    EdtTotalVendas->setAlignment(Qt::AlignRight);
    auto* direita = new QVBoxLayout;
    direita->addWidget(Grade);
    auto* total = new QHBoxLayout;
    total->addStretch();
    total->addWidget(new QLabel(QStringLiteral("Total"), this));
    total->addWidget(EdtTotalVendas);
    direita->addLayout(total);

    auto* corpo = new QHBoxLayout;
    corpo->addLayout(esquerda);
    corpo->addLayout(direita, 1);
    auto* tudo = new QVBoxLayout(this);
    tudo->addLayout(corpo);
    tudo->addWidget(new QLabel(QStringLiteral("ESC p/ sair"), this));
    setFixedSize(544, 408);

    // clicked is not emitted by setChecked, which is why FormShow calls CheckHoraClick itself.
    connect(CheckHora, &QCheckBox::clicked, this, &TFrmConsVendasCaixa::CheckHoraClick);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmConsVendasCaixa::BtnOKClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);
    // The window can be built without the data module, but a search dereferences DM.
    if (DM)
        DM->ScaleForm(this, false);
}

// A spontaneous show comes from the window system, for instance on restoring a minimised window;
// it must not throw away the period the user typed.
void TFrmConsVendasCaixa::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// The box is unticked before the search because BtnOKClick reads it to choose between dates and
// times.
void TFrmConsVendasCaixa::FormShow() {
    CheckHora->setChecked(false);
    CheckHoraClick();
    const QString hoje = velk::Hoje().toString(QStringLiteral("dd/MM/yyyy"));
    EdtDataIni->setText(hoje);
    EdtDataFin->setText(hoje);
    BtnOKClick();
}

// The times are cleared in both directions: ticking the box starts with blank times, and the
// search refuses the period until both are filled in.
void TFrmConsVendasCaixa::CheckHoraClick() {
    EdtHoraIni->clear();
    EdtHoraFin->clear();
    const bool hora = CheckHora->isChecked();
    EdtHoraIni->setEnabled(hora);
    EdtHoraFin->setEnabled(hora);
    if (hora)
        EdtHoraIni->setFocus();
    else
        BtnOK->setFocus();
}

void TFrmConsVendasCaixa::BtnOKClick() {
    try {
        const bool hora = CheckHora->isChecked();
        const QDate ini = QDate::fromString(EdtDataIni->text(), QStringLiteral("dd/MM/yyyy"));
        const QDate fim = QDate::fromString(EdtDataFin->text(), QStringLiteral("dd/MM/yyyy"));
        // Without times, midnight only serves to pass the validity test; SoData makes the query
        // use the dates alone.
        const QTime hIni =
            hora ? QTime::fromString(EdtHoraIni->text(), QStringLiteral("HH:mm:ss")) : QTime(0, 0);
        const QTime hFim =
            hora ? QTime::fromString(EdtHoraFin->text(), QStringLiteral("HH:mm:ss")) : QTime(0, 0);
        // Text such as 31/02/2024 gives an invalid date and ends in the log below. A period whose
        // end precedes its start is accepted and finds no sale.
        if (!ini.isValid() || !fim.isValid() || !hIni.isValid() || !hFim.isValid())
            throw std::runtime_error("data ou hora inválida no período");
        // The totals are complete before the first widget changes, so a failing query cannot leave
        // the grid half filled.
        const TTotaisVendas r =
            TotaisVendasCaixa(DM->IBDatabase.Banco(), QDateTime(ini, hIni), QDateTime(fim, hFim),
                              !hora, CodCaixa, CodEmpresa);
        Grade->setRowCount(static_cast<int>(r.Formas.size()));
        for (int i = 0; i < r.Formas.size(); ++i) {
            // The table takes ownership of the item and deletes the one it replaces.
            Grade->setItem(i, 0, new QTableWidgetItem(r.Formas[i].DESCRICAO));
            auto* valor = new QTableWidgetItem(r.Formas[i].TOTAL.ParaTextoBr(2));
            valor->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Grade->setItem(i, 1, valor);
        }
        EdtTotalVendas->setText(r.Total.ParaTextoBr(2));
    } catch (const std::exception& e) {
        // As an error that escapes a handler: logged, the grid keeps what it showed.
        GravaLog(QString::fromUtf8(e.what()));
    }
}
