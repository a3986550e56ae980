SELECT 1;
INSERT INTO usuario VALUES ({{ClaveAdministradorIncial}});
