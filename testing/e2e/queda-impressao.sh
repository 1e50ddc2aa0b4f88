# Two ends of a sale the back office and the printer must hear of once
# (sourced by queda.sh; each function runs while the installed program shows
# the sale screen TELA with no sale open, and leaves it so):
#
#   g. a sale authorised online and cancelled in the manager, nothing killed:
#      before any restart of the program the back office's LANCNFCE1 reads it
#      "Cancelada", CANCELADA_VEN 1, and its stock is back;
#   h. the month's receipt folder unwritable at F5 (a file where the folder
#      would be: the road runs as root, whom chmod does not stop): the sale
#      closes without a DANFE; the folder back, "Enviar Pendentes" in the
#      manager has it authorised and its DANFE printed exactly once.

# The back office's row of a sale: "NFCE_STATUS|CANCELADA_VEN".
lancamento_no_velk() {
  sql "$VELK_FDB" "SELECT TRIM(NFCE_STATUS) || '|' || CANCELADA_VEN FROM LANCNFCE1 WHERE COD_VEN = $1"
}

# The PDFs the demo printer has written.
pdfs_impressos() { find "$VELK_ROOT/impressora" -maxdepth 1 -name '*.pdf' 2>/dev/null | sort; }

# Jobs the demo printer has not finished yet (the program hands its DANFE to
# the queue before it says the send ended).
fila_vazia() { [ -z "$(lpstat -o 2>/dev/null)" ]; }

# danfes_da_chave CHAVE PDFS_ANTES: how many PDFs printed since PDFS_ANTES (a
# file with the list then) carry the key, as a DANFE prints it.
danfes_da_chave() {
  local chave_impressa pdf n=0
  chave_impressa=$(echo "$1" | sed 's/.\{4\}/& /g; s/ $//')
  while read -r pdf; do
    [ -n "$pdf" ] || continue
    espera_pdf "$pdf"
    if pdftotext -layout "$pdf" - | tr -s ' \n' '  ' | grep -qF "$chave_impressa"; then
      cp "$pdf" "$E2E_SAIDA/"
      n=$((n + 1))
    fi
  done < <(pdfs_impressos | comm -13 "$2" -)
  echo "$n"
}

caso_cancelamento_no_velk() {
  local venda numero estoque_antes estoque_vendido antes resposta

  passo "g: venda autorizada e lançada no VELK"
  estoque_antes=$(estoque_velk $QUEDA_PRODUTO)
  vende_e_paga
  venda=$VENDA
  espera_janela "Troco"
  tecla "$E2E_JANELA" Return
  espera_sumir "$E2E_JANELA"
  espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $venda" "Autorizada"
  espera_ate "$E2E_ESPERA" "venda $venda lançada no VELK como autorizada" \
    eval '[ "$(lancamento_no_velk "$venda")" = "Autorizada|0" ]'
  espera_ate "$E2E_ESPERA" "estoque do produto $QUEDA_PRODUTO baixado no VELK" \
    eval '[ "$(estoque_velk $QUEDA_PRODUTO)" != "$estoque_antes" ]'
  estoque_vendido=$(estoque_velk $QUEDA_PRODUTO)
  echo "    estoque: $estoque_antes antes, $estoque_vendido após a venda"

  passo "g: cancelamento no gerenciador; o VELK o lê sem reiniciar o programa"
  numero=$(coluna_venda "$venda" "NFCE_NUM")
  abre_na_nfce "$numero"
  antes=$(janelas_agora)
  read -r px py <<<"$(ponto_gerenciador 483 669)"
  clica "$GER" "$px" "$py"
  espera_janela "WebServices Cancelamento"
  foto "cancelamento-velk-justificativa"
  # The justification offered is kept.
  tecla "$E2E_JANELA" Return
  espera_sumir "$E2E_JANELA"
  # shellcheck disable=SC2086
  espera_janela_nova "$E2E_ESPERA" $antes
  resposta=$E2E_JANELA
  echo "    resposta: $(nome_janela "$resposta")"
  foto "cancelamento-velk-resposta"
  tecla "$resposta" Return
  espera_sumir "$resposta"
  espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $venda" "Cancelada"
  confere "venda $venda cancelada no terminal" "1" "$(coluna_venda "$venda" "CANCELADA_VEN")"
  # The manager exports the sale as it ends: no start of the program between.
  espera_ate "$E2E_ESPERA" "venda $venda cancelada no LANCNFCE1 do VELK" \
    eval '[ "$(lancamento_no_velk "$venda")" = "Cancelada|1" ]'
  confere "LANCNFCE1 da venda $venda (NFCE_STATUS|CANCELADA_VEN)" "Cancelada|1" "$(lancamento_no_velk "$venda")"
  espera_ate "$E2E_ESPERA" "estoque do produto $QUEDA_PRODUTO de volta no VELK" \
    eval '[ "$(estoque_velk $QUEDA_PRODUTO)" = "$estoque_antes" ]'
  confere "o processo sem reinício" "$E2E_PROGRAMA/VELK_NFCe" "$(readlink "/proc/$PDV/exe")"
  tecla "$GER" Escape
  espera_sumir "$GER"
  echo "    ok: LANCNFCE1 Cancelada, CANCELADA_VEN 1, estoque $estoque_antes, sem reiniciar"
}

caso_pasta_do_mes_bloqueada() {
  local mes xml guardada venda chave numero antes pdfs_antes fim resposta px py n

  passo "h: a pasta do mês dos XML trocada por um arquivo; venda paga e F5"
  # The month folder: where the last authorised receipt of today was written.
  chave=$(sql "$FRENTE" "SELECT FIRST 1 TRIM(CHAVE_NFCE) FROM VENDAS WHERE NFCE_STATUS = 'Autorizada' AND OFFLINE = 0 ORDER BY COD_VEN DESC")
  xml=$(find "$E2E_PROGRAMA/NFCe" -name "$chave-nfe.xml" | head -n 1)
  [ -n "$xml" ] || falha "XML da chave $chave não encontrado em NFCe"
  mes=$(dirname "$xml")
  echo "    pasta do mês: ${mes#"$E2E_TMP"/}"
  guardada="$mes.guardada"
  mv "$mes" "$guardada"
  : >"$mes"
  pdfs_antes="$E2E_TMP/pdfs-antes-h.txt"
  pdfs_impressos >"$pdfs_antes"
  vende_e_paga
  venda=$VENDA
  # "Erro ao gerar XML, verifique!" (closed), then the change window.
  # shellcheck disable=SC2086
  avisos_ate_o_troco $QUEDA_ANTES_F5
  foto "pasta-bloqueada-troco"
  tecla "$E2E_JANELA" Return
  espera_sumir "$E2E_JANELA"
  { grep -a -A1 "NFC-e da venda $venda: " "$E2E_PROGRAMA/VELK_NFCe.log" || true; } |
    tail -n 2 | sed 's/^/    log: /'
  confere "venda $venda sem autorização, pendente" "1|<null>" \
    "$(coluna_venda "$venda" "OFFLINE || '|' || COALESCE(NFCE_PROTOCOLO, '<null>')")"
  confere "marca de impressa da venda $venda" "N" "$(coluna_venda "$venda" "COALESCE(NFCE_IMPRESSA, '<null>')")"
  espera_ate "$E2E_ESPERA" "fila da impressora vazia" fila_vazia
  chave=$(coluna_venda "$venda" "TRIM(CHAVE_NFCE)")
  [ -z "$chave" ] || confere "DANFEs da venda $venda impressos no F5" "0" "$(danfes_da_chave "$chave" "$pdfs_antes")"

  passo "h: a pasta de volta; \"Enviar Pendentes\" a autoriza"
  rm -f "$mes"
  mv "$guardada" "$mes"
  numero=$(coluna_venda "$venda" "NFCE_NUM")
  abre_na_nfce "$numero"
  fim=$((SECONDS + E2E_ESPERA))
  antes=$(janelas_agora)
  while [ "$(coluna_venda "$venda" "NFCE_STATUS")" != "Autorizada" ]; do
    [ "$SECONDS" -ge "$fim" ] && falha "a venda $venda não foi autorizada em ${E2E_ESPERA}s"
    read -r px py <<<"$(ponto_gerenciador 202 619)"
    clica "$GER" "$px" "$py"
    # shellcheck disable=SC2086
    espera_janela_nova "$E2E_ESPERA" $antes
    resposta=$E2E_JANELA
    echo "    resposta: $(nome_janela "$resposta")"
    foto "pasta-de-volta-envio"
    tecla "$resposta" Return
    espera_sumir "$resposta"
  done
  tecla "$GER" Escape
  espera_sumir "$GER"

  passo "h: de fora, a venda autorizada e o DANFE impresso uma vez"
  [[ $(coluna_venda "$venda" "TRIM(NFCE_PROTOCOLO)") =~ ^[0-9]{15}$ ]] ||
    falha "protocolo da venda $venda: [$(coluna_venda "$venda" "NFCE_PROTOCOLO")]"
  confere "venda $venda fora da contingência" "0" "$(coluna_venda "$venda" "OFFLINE")"
  chave=$(coluna_venda "$venda" "TRIM(CHAVE_NFCE)")
  espera_ate "$E2E_ESPERA" "DANFE da venda $venda impresso" \
    eval '[ "$(danfes_da_chave "$chave" "$pdfs_antes")" -ge 1 ]'
  espera_ate "$E2E_ESPERA" "fila da impressora vazia" fila_vazia
  n=$(danfes_da_chave "$chave" "$pdfs_antes")
  confere "DANFEs da chave $chave impressos" "1" "$n"
  confere "marca de impressa da venda $venda" "S" "$(coluna_venda "$venda" "NFCE_IMPRESSA")"
  confere "movimentos de caixa contados da venda $venda" "1" "$(movimentos_contados "$venda")"
  echo "    ok: Autorizada, chave $chave, um DANFE"
}
