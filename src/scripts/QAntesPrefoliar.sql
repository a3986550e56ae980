UPDATE oficina SET prefoliada=FALSE,foliada=FALSE;
DELETE FROM prefoliar;
DELETE FROM recibo WHERE idmesano=(SELECT MAX(idmesano) FROM mesano);
DELETE FROM ruta_mes WHERE idmesano=(SELECT MAX(idmesano) FROM mesano);
DELETE FROM usuario_bitacora WHERE usuario='Tarvo' AND accion='ELIMINAR';

