/*
 * Pictures are kept as they were added and scaled again from that stored copy on each request, so
 * changing the list's size repeatedly never degrades them.
 */
#include "UImageList.h"

TImageList::TImageList(QObject* parent, int largura, int altura)
    : QObject(parent), FWidth(largura), FHeight(altura) {}

int TImageList::Add(const QImage& imagem) {
    FImagens << imagem;
    return Count() - 1;
}

QImage TImageList::Imagem(int indice) const {
    if (indice < 0 || indice >= Count() || FImagens[indice].isNull() || FWidth < 1 || FHeight < 1)
        return QImage();
    return FImagens[indice].scaled(FWidth, FHeight, Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
}
