// Page control of the chapter: the film placeholder that javascript:showmpg() links open.
// (The shell pauses the background music for such links; the next page resumes it.)
function showmpg(n) {
  var film = document.getElementById("film");
  if (film) film.style.display = film.style.display === "block" ? "none" : "block";
  return false;
}
