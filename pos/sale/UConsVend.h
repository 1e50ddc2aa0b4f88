#pragma once
// Seller search. Tag 2: the tables screen asks for a waiter (an inactive
// seller is refused); Tag 6: the seller choice window asks for a seller.
#include "UConsNovo.h"

#include <QStandardItemModel>
#include <functional>

class TFrmConsVend : public TFrmConsNovo {
    Q_OBJECT
public:
    explicit TFrmConsVend(QWidget* parent = nullptr);
    ~TFrmConsVend() override;
    enum Coluna { COD_VEND, NOME_VEND, COMISSAO_VEND, ATIVO_VEND, Colunas };
    QStandardItemModel Modelo;
    // Receives the chosen seller's code and name (Tag 2: the waiter fields
    // of the tables screen, Tag 6: the seller choice window).
    std::function<void(int codigo, const QString& nome)> AoSelecionar;

    void BtnOKClick() override;
    void BtnLocalizarClick() override;

protected:
    void FormShow() override;
    void done(int r) override;
};
