/*
 * Closes, without operator input, the cash sessions this terminal left open on other days.
 * FormShow checks the clock, fills the date and time fields and starts Timer1, which leads to
 * BtnOkClick; that method reads the same two fields back, stamps the open sessions in one UPDATE
 * and then calls ReducaoZ. Because the fields carry the closing moment from one step to the other,
 * their formats must agree.
 */
#include "UFechamento.h"

#include "UBanco.h"
#include "UCarrega.h"
#include "UDM.h"
#include "UDialog.h"
#include "UECF.h"
#include "ULog.h"
#include "UProcesso.h"
#include "URelogio.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

QDate DataMovimento() {
    const QString formato = QStringLiteral("dd/MM/yy");
    // In 2025 the text "25" is read as 1925; that is before 1975, so the loop adds 100 years once
    // and stops at 2025.
    QDate d = QDate::fromString(velk::Hoje().toString(formato), formato);
    // Qt reads a two-digit year in the 1900s: take it within 50 years of today.
    while (d.isValid() && d.year() < velk::Hoje().year() - 50)
        d = d.addYears(100);
    return d;
}

TFrmFechamento::TFrmFechamento(QWidget* parent)
    : TFrmCaixaBase(QStringLiteral("FrmFechamento"), QStringLiteral("Fechamento do Caixa"),
                    parent) {
    FTextoReinicio = QStringLiteral("O VELK NFC-e será reiniciado para configurar o Caixa ");
    EdtData = Campo("EdtData", QStringLiteral("Data Movimento"));
    EdtHora = Campo("EdtHora", QStringLiteral("Hora Fechamento"));
    EdtData->setReadOnly(true);
    EdtData->setInputMask(QStringLiteral("99/99/9999"));
    EdtHora->setInputMask(QStringLiteral("99:99"));
    Completa(200);
}

void TFrmFechamento::FormShow() {
    // The timer presses OK only once the window is ready (not during the
    // messages below).
    Timer1->stop();
    // 1 January of a year ending in 00: the clock was reset; closing now would
    // date the sessions wrongly.
    const QDate hoje = velk::Hoje();
    if (hoje.day() == 1 && hoje.month() == 1 && hoje.year() % 100 == 0) {
        MostraMensagem(QStringLiteral("ATENÇÃO: Verifique a data e hora do computador e tente "
                                      "novamente.\r\rO VELK NFC-e será finalizado!"),
                       TituloVELK(), QStringLiteral("ERRO"));
        velk::FinalizaProcesso(0);
    }
    const QDate movimento = DataMovimento();
    if (!movimento.isValid()) {
        ShowMessage(QStringLiteral("Erro ao buscar a data do movimento"));
        close();
        return;
    }
    StatusBar1->clear();
    EdtCodCaixa->setText(QString::number(CodCaixa));
    BuscaCaixa();
    // Must keep the "dd/MM/yyyy" that BtnOkClick parses; a text that does not parse would bind an
    // invalid date.
    EdtData->setText(movimento.toString(QStringLiteral("dd/MM/yyyy")));
    EdtHora->setText(velk::Agora().toString(QStringLiteral("HH:mm")));
    EdtData->setFocus();
    Timer1->start();
}

void TFrmFechamento::BtnOkClick() {
    AbreCarrega();
    TextoCarrega(QStringLiteral("Fechando caixa, aguarde..."));
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        db.commit();
        TTransacao t(db);
        // Sessions opened today are left alone, since DATA_ABRE <> :HOJE excludes them; the other
        // open ones of this terminal and company get the same closing moment. When none matches,
        // the UPDATE changes no row and the run still ends as a success.
        ExecutaSql(db,
                   QStringLiteral("UPDATE ABRE_FECHA_CAIXA SET DATA_FECHA = :DATA, HORA_FECHA = "
                                  ":HORA WHERE COD_CAI = :CODCAI AND COD_EMP = :CODEMP AND "
                                  "DATA_ABRE <> :HOJE AND DATA_FECHA IS NULL"),
                   {{"DATA", QDate::fromString(EdtData->text(), QStringLiteral("dd/MM/yyyy"))},
                    {"HORA", QTime::fromString(EdtHora->text(), QStringLiteral("HH:mm"))},
                    {"CODCAI", CodCaixa},
                    {"CODEMP", CodEmpresa},
                    {"HOJE", velk::Hoje()}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao gravar o Fechamento do Caixa: ") +
                 QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Erro ao gravar o Fechamento do Caixa"));
        // The wait window is open at this point too, so this path closes it itself; returning here
        // also keeps ReducaoZ from running after a failed close.
        FechaCarrega();
        close();
        return;
    }
    ReducaoZ();
    StatusBar1->setText(QStringLiteral("Pronto..."));
    PausaCarrega(QStringLiteral("Caixa fechado com sucesso!"), 100);
    FechaCarrega();
    close();
}
