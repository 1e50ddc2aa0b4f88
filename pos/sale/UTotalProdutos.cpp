/*
 * Shows two amounts, formatted with two decimals, in a small fixed-size dialog that Mostra builds
 * on the stack and runs modally, so no caller has to delete it.
 */
#include "UTotalProdutos.h"

#include "UModal.h"

TFrmTotalProdutos::TFrmTotalProdutos(velk::Currency Promocao, velk::Currency ForaPromocao,
                                     QWidget* parent)
    : QDialog(parent) {
    ui.setupUi(this);
    setFixedSize(230, 175);
    ui.EdtPromocao->setText(Promocao.ParaTextoBr(2));
    ui.EdtForaPromocao->setText(ForaPromocao.ParaTextoBr(2));
}

void TFrmTotalProdutos::Mostra(velk::Currency Promocao, velk::Currency ForaPromocao,
                               QWidget* parent) {
    TFrmTotalProdutos janela(Promocao, ForaPromocao, parent);
    velk::ExecModal(janela);
}
